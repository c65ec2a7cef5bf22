// Stand-in page used when the real page cannot be built; it only says so.
const root = document.getElementById("root");
if (root) {
  root.textContent = "Pavix: the page was not built (run scripts/setup.sh, then rebuild).";
}
