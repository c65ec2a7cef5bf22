// The translation tables, the language choice at start, the fallback and placeholders.
import { render, screen } from "@testing-library/react";
import { I18nextProvider, useTranslation } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import { en } from "./en";
import { i18next, initI18n, languageStorageKey } from "./index";
import { ja } from "./ja";

// Every key, by section, in table order, as the tables must hold them.
const expectedKeys = [
  "common.appName",
  "common.cancel",
  "common.confirm",
  "common.save",
  "common.close",
  "common.delete",
  "common.edit",
  "common.add",
  "common.create",
  "common.import",
  "common.export",
  "common.settings",
  "common.lock",
  "common.unlock",
  "common.search",
  "common.loading",
  "common.copied",
  "common.error",
  "common.success",
  "auth.setupTitle",
  "auth.setupDescription",
  "auth.passwordLabel",
  "auth.passwordPlaceholder",
  "auth.confirmPasswordLabel",
  "auth.confirmPasswordPlaceholder",
  "auth.setPasswordButton",
  "auth.importBackupButton",
  "auth.importSetupDescription",
  "auth.lockScreenTitle",
  "auth.lockScreenDescription",
  "auth.unlockButton",
  "auth.passwordMismatch",
  "auth.passwordRequired",
  "auth.passwordInvalid",
  "auth.passwordLength",
  "sidebar.groupsTitle",
  "sidebar.addGroup",
  "sidebar.newGroupNamePlaceholder",
  "sidebar.renameGroup",
  "sidebar.deleteGroup",
  "sidebar.deleteGroupConfirm",
  "sidebar.cannotDeleteLastGroup",
  "sidebar.noGroups",
  "table.addRow",
  "table.addColumn",
  "table.columnName",
  "table.columnType",
  "table.isPassword",
  "table.columnNamePlaceholder",
  "table.moveLeft",
  "table.moveRight",
  "table.deleteColumn",
  "table.deleteColumnConfirm",
  "table.moveUp",
  "table.moveDown",
  "table.deleteRow",
  "table.emptyRows",
  "table.emptyColumns",
  "table.searchPlaceholder",
  "table.noSearchResults",
  "table.defaultColumnTitle",
  "table.defaultColumnContent",
  "table.actions",
  "table.clickToCopy",
  "table.doubleClickToEdit",
  "settings.title",
  "settings.appearance",
  "settings.theme",
  "settings.themeSystem",
  "settings.themeLight",
  "settings.themeDark",
  "settings.language",
  "settings.languageJa",
  "settings.languageEn",
  "settings.security",
  "settings.autoLock",
  "settings.autoLockDescription",
  "settings.autoLockTime",
  "settings.changePassword",
  "settings.currentPassword",
  "settings.newPassword",
  "settings.confirmNewPassword",
  "settings.changePasswordButton",
  "settings.passwordChangedSuccess",
  "backup.exportTitle",
  "backup.exportDescription",
  "backup.exportPasswordPlaceholder",
  "backup.exportConfirmPasswordPlaceholder",
  "backup.exportButton",
  "backup.exportSuccess",
  "backup.exportNotSaved",
  "backup.downloadTimedOut",
  "backup.importTitle",
  "backup.importDescription",
  "backup.selectFile",
  "backup.importPasswordPlaceholder",
  "backup.importButton",
  "backup.importSuccess",
  "backup.importWarning",
  "backup.importConfirmTitle",
  "backup.importConfirmDescription",
  "backup.importConfirmButton",
  "backup.importLockedError",
  "backup.fileTooLarge",
  "updater.dialog.title",
  "updater.dialog.description",
  "updater.dialog.current_version",
  "updater.dialog.release_notes",
  "updater.dialog.update_now",
  "updater.dialog.later",
  "updater.dialog.downloading",
  "updater.dialog.installing",
  "updater.dialog.restarting",
  "updater.dialog.error",
  "updater.dialog.retry",
  "updater.dialog.close",];

// [key, ja, en]: the texts that must read exactly so.
const exactTexts: Array<[string, string, string]> = [
  ["common.appName", "Pavix", "Pavix"],
  ["common.loading", "読み込み中...", "Loading..."],
  ["common.copied", "クリップボードにコピーしました", "Copied to clipboard"],
  ["common.error", "エラーが発生しました", "An error occurred"],
  ["common.success", "処理が完了しました", "Completed successfully"],
  ["auth.setupDescription", "データを保護するためのマスターパスワードを設定してください。このパスワードは復元できませんのでご注意ください。", "Please set a master password to protect your data. Keep it safe as it cannot be recovered."],
  ["auth.lockScreenTitle", "Pavix はロックされています", "Pavix is Locked"],
  ["auth.passwordMismatch", "パスワードが一致しません", "Passwords do not match"],
  ["auth.passwordRequired", "パスワードを入力してください", "Please enter a password"],
  ["auth.passwordInvalid", "パスワードが正しくありません", "Invalid password"],
  ["auth.passwordLength", "パスワードは4文字以上で入力してください", "Password must be at least 4 characters"],
  ["sidebar.deleteGroupConfirm", "このグループを削除してもよろしいですか？含まれるデータもすべて削除されます。", "Are you sure you want to delete this group? All records inside will be deleted."],
  ["sidebar.cannotDeleteLastGroup", "最後のグループは削除できません", "Cannot delete the last group"],
  ["table.emptyRows", "データがありません。「行を追加」ボタンから行を追加してください。", "No data available. Click 'Add Row' to create records."],
  ["table.emptyColumns", "列がありません。「列を追加」ボタンから列を作成してください。", "No columns available. Click 'Add Column' to create columns."],
  ["table.defaultColumnTitle", "タイトル", "Title"],
  ["table.defaultColumnContent", "内容", "Content"],
  ["table.clickToCopy", "クリックでコピー", "Click to copy"],
  ["table.doubleClickToEdit", "ダブルクリックで編集", "Double click to edit"],
  ["settings.languageJa", "日本語", "日本語"],
  ["settings.languageEn", "English", "English"],
  ["settings.autoLockTime", "非アクティブ待機時間（分）", "Inactivity Timeout (minutes)"],
  ["settings.passwordChangedSuccess", "マスターパスワードを変更しました", "Master password changed successfully"],
  ["backup.exportDescription", "全グループのデータを暗号化ファイル（.pavix）として保存します。復元時に使用する暗号化パスワードを指定してください。", "Export all group data into an encrypted file (.pavix). Enter a password to encrypt the backup."],
  ["backup.exportSuccess", "データを正常にエクスポートしました", "Data exported successfully"],
  ["backup.exportNotSaved", "バックアップファイルを {{folder}} に保存できませんでした: {{reason}}", "The backup file was not saved to {{folder}}: {{reason}}"],
  ["backup.downloadTimedOut", "ダウンロードが 60 秒以内に終わりませんでした", "The download did not finish within 60 seconds"],
  ["backup.importSuccess", "データを正常に復元しました", "Data imported successfully"],
  ["backup.importWarning", "注意: インポートを行うと、現在のすべてのグループとデータが置き換わります。", "Warning: Importing will overwrite all current groups and records."],
  ["backup.importConfirmDescription", "現在の保管庫に登録されているすべてのデータが上書きされます。よろしいですか？", "All current vault data will be overwritten. Are you sure you want to proceed?"],
  ["backup.importLockedError", "保管庫がロックされています。現在のマスターパスワードでアンロックしてからインポートしてください。", "The vault is locked. Please unlock with your master password before importing."],
  ["updater.dialog.title", "アップデートが利用可能です", "Update Available"],
  ["updater.dialog.description", "新しいバージョン {{version}} がリリースされました。", "A new version {{version}} is available."],
  ["updater.dialog.current_version", "現在のバージョン: {{version}}", "Current: {{version}}"],
  ["updater.dialog.release_notes", "更新内容", "Release Notes"],
  ["updater.dialog.update_now", "今すぐ更新", "Update Now"],
  ["updater.dialog.later", "後で", "Later"],
  ["updater.dialog.downloading", "ダウンロード中... ({{progress}}%)", "Downloading... ({{progress}}%)"],
  ["updater.dialog.installing", "インストール中...", "Installing update..."],
  ["updater.dialog.restarting", "アプリを再起動しています...", "Restarting application..."],
  ["updater.dialog.error", "アップデートに失敗しました: {{error}}", "Update failed: {{error}}"],
  ["updater.dialog.retry", "再試行", "Retry"],
  ["updater.dialog.close", "閉じる", "Close"],];

function flatten(table: object, prefix = ""): Array<[string, string]> {
  return Object.entries(table).flatMap(([key, value]) =>
    typeof value === "string" ? [[prefix + key, value] as [string, string]] : flatten(value, `${prefix}${key}.`),
  );
}

function freshInstance(stored: string | null, languages: string[], language: string | undefined) {
  if (stored !== null) {
    window.localStorage.setItem(languageStorageKey, stored);
  }
  vi.spyOn(window.navigator, "languages", "get").mockReturnValue(languages);
  vi.spyOn(window.navigator, "language", "get").mockReturnValue(language as string);
  return initI18n(i18next.createInstance());
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("tables", () => {
  it.each([
    ["ja", ja],
    ["en", en],
  ])("%s holds all its keys in order, none empty", (_code, table) => {
    const entries = flatten(table);
    expect(entries.map(([key]) => key)).toEqual(expectedKeys);
    expect(entries.filter(([, text]) => text.trim() === "")).toEqual([]);
  });

  it.each(exactTexts)("%s reads exactly", (key, jaText, enText) => {
    const instance = freshInstance("ja", [], undefined);
    expect(instance.t(key, { lng: "ja" })).toBe(jaText);
    expect(instance.t(key, { lng: "en" })).toBe(enText);
  });
});

describe("choosing the language", () => {
  it.each([
    { name: "the browser's first language at a first start", stored: null, languages: ["en-US", "ja"], language: "en-US", active: "en-US", loading: "Loading..." },
    { name: "the remembered code before the browser's", stored: "fr", languages: ["en-US"], language: "en-US", active: "fr", loading: "読み込み中..." },
    { name: "the single preferred language without a list", stored: null, languages: [], language: "en-GB", active: "en-GB", loading: "Loading..." },
    { name: "Japanese when nothing is detected", stored: null, languages: [], language: undefined, active: "ja", loading: "読み込み中..." },
    { name: "a code brought to tag case", stored: "en-us", languages: [], language: undefined, active: "en-US", loading: "Loading..." },
    { name: "an unknown region of English", stored: "en-AU", languages: [], language: undefined, active: "en-AU", loading: "Loading..." },
    { name: "any other language falls back to Japanese", stored: "fr-CA", languages: [], language: undefined, active: "fr-CA", loading: "読み込み中..." },
  ])("takes $name", ({ stored, languages, language, active, loading }) => {
    const instance = freshInstance(stored, languages, language);
    expect(instance.language).toBe(active);
    expect(instance.t("common.loading")).toBe(loading);
    expect(window.localStorage.getItem(languageStorageKey)).toBe(active);
  });

  it("remembers a switched language, even one without a table", async () => {
    const instance = freshInstance(null, ["en-US"], "en-US");
    await instance.changeLanguage("fr");
    expect(instance.t("table.defaultColumnTitle")).toBe("タイトル");
    expect(window.localStorage.getItem(languageStorageKey)).toBe("fr");
    await instance.changeLanguage("en-GB");
    expect(instance.t("table.defaultColumnTitle")).toBe("Title");
    expect(window.localStorage.getItem(languageStorageKey)).toBe("en-GB");
  });
});

describe("placeholders", () => {
  function Shown({ error }: { error: string }) {
    const { t } = useTranslation();
    return <p>{t("updater.dialog.error", { error })}</p>;
  }

  it("inserts values unescaped and the view shows them as plain text", () => {
    const instance = freshInstance("en", [], undefined);
    const value = `<b>"x" & 'y'</b>`;
    expect(instance.t("updater.dialog.downloading", { progress: 0 })).toBe("Downloading... (0%)");
    render(
      <I18nextProvider i18n={instance}>
        <Shown error={value} />
      </I18nextProvider>,
    );
    const paragraph = screen.getByText(`Update failed: ${value}`);
    expect(paragraph.querySelector("b")).toBeNull();
  });
});
