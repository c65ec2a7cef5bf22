// Stand-in native side for the table benchmark in a real WebKit view: one group of
// N rows x 6 columns (one of them masked), always unlocked by any password.
(function () {
  const params = new URLSearchParams(location.search);
  const rows = Number(params.get("rows") || 5000);
  const columns = ["Site", "User", "Password", "URL", "Notes", "Tag"].map((name, i) => ({ id: "c" + i, name, isPassword: name === "Password" }));
  const group = {
    id: "g1", name: "Bench", columns,
    rows: Array.from({ length: rows }, (_, r) => ({
      id: "r" + r,
      cells: { c0: "site " + r, c1: "user" + r + "@example.com", c2: "pw-" + r, c3: "https://example.com/" + r, c4: "note number " + r, c5: "tag" + (r % 17) },
    })),
  };
  const answers = {
    is_master_password_set: params.get("set") !== "0",
    get_settings: { theme: "light", language: params.get("lang") || "en", auto_lock_enabled: false, auto_lock_time: 5 },
    verify_master_password: true,
    get_groups: [group],
    save_groups: null,
    lock_app: null,
  };
  window.webkit = { messageHandlers: { pavix: { postMessage: async (text) => {
    const { cmd } = JSON.parse(text);
    return cmd in answers ? JSON.stringify({ ok: answers[cmd] }) : JSON.stringify({ err: "no " + cmd });
  } } } };
})();
