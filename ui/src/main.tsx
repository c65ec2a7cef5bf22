// The page's entry: the translation tables first, then the theme provider around App.
import "./index.css";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { ThemeProvider } from "./components/theme/ThemeProvider";
import { initI18n } from "./i18n";

initI18n();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <ThemeProvider defaultTheme="system" enableSystem>
      <App />
    </ThemeProvider>,
  );
}
