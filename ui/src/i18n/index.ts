// Sets up the two translation tables and chooses the language: the remembered code,
// else the browser's preferred languages, else Japanese.
import i18next, { type i18n as I18n } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";
import { en } from "./en";
import { ja } from "./ja";

// Must differ from "theme", which belongs to the theme switcher.
export const languageStorageKey = "pavix.language";
export const fallbackLanguage = "ja";

export const resources = {
  ja: { translation: ja },
  en: { translation: en },
} as const;

export function initI18n(instance: I18n = i18next): I18n {
  if (instance.isInitialized) {
    return instance;
  }
  void instance
    .use(LanguageDetector)
    .use(initReactI18next)
    .init({
      resources,
      fallbackLng: fallbackLanguage,
      // No list of supported codes: the first detected code is used as it is.
      load: "all",
      initAsync: false,
      interpolation: { escapeValue: false },
      returnNull: false,
      detection: {
        order: ["localStorage", "navigator"],
        lookupLocalStorage: languageStorageKey,
        caches: ["localStorage"],
      },
      react: { useSuspense: false },
    });
  return instance;
}

// Every text on screen follows at once; the detector remembers the code.
export function switchLanguage(code: string): Promise<unknown> {
  return i18next.changeLanguage(code);
}

export { i18next };
