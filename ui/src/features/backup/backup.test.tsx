// The export and import dialogs against a fake bridge: their checks in order, the download and
// the wait for the shell's word on it, the import's confirmation, and what the dialogs keep
// when closed.
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { useState } from "react";
import { toast } from "sonner";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { i18next } from "../../i18n";
import type { Group } from "../../lib/types";
import { installFakeBridge } from "../../test/fakeBridge";
import { backupFileName } from "./backupTexts";
import { ExportDialog } from "./ExportDialog";
import { ImportDialog } from "./ImportDialog";
import { backupFile, chooseFile, controlFileReads, fileInput } from "../../test/backupFiles";
import { spyOnToasts } from "../../test/toastSpies";

const restored: Group[] = [
  { id: "b1", name: "From backup", columns: [], rows: [] },
  { id: "b2", name: "Second", columns: [], rows: [] },
];
const lockedText = "認証セッションが無効またはロックされています";
const mismatchText = "パスワードが一致しません";
const emptyExportPasswordText = "エクスポートパスワードが空です";

let errors: MockInstance<typeof toast.error>;
let successes: MockInstance<typeof toast.success>;

beforeEach(async () => {
  await i18next.changeLanguage("en");
  ({ errors, successes } = spyOnToasts());
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

// Opens the dialog through a button, as the header does, and keeps its open flag.
function renderWithOpener(
  dialog: (open: boolean, setOpen: (open: boolean) => void) => React.ReactNode,
  userOptions: Parameters<typeof userEvent.setup>[0] = {},
) {
  function Harness() {
    const [open, setOpen] = useState(true);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          reopen
        </button>
        {dialog(open, setOpen)}
      </>
    );
  }
  render(<Harness />);
  return userEvent.setup({ pointerEventsCheck: PointerEventsCheckLevel.Never, applyAccept: false, ...userOptions });
}

describe("backupFileName", () => {
  // Run in a zone ahead of UTC, so a name taken from the local date would differ.
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "Asia/Tokyo";
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  it("runs where local midnight comes before UTC midnight", () => {
    expect(new Date("2026-03-01T15:30:00Z").getDate()).toBe(2);
  });

  it.each([
    // After local midnight east of UTC, the day before in UTC.
    { at: "2026-03-02T00:30:00+09:00", name: "pavix_backup_2026-03-01.pavix" },
    { at: "2026-03-01T23:59:59.999Z", name: "pavix_backup_2026-03-01.pavix" },
    { at: "2026-03-02T00:00:00Z", name: "pavix_backup_2026-03-02.pavix" },
    // Before local midnight west of UTC, already the next day in UTC.
    { at: "2026-12-31T21:00:00-05:00", name: "pavix_backup_2027-01-01.pavix" },
  ])("names an export made at $at $name", ({ at, name }) => {
    expect(backupFileName(new Date(at))).toBe(name);
  });
});

describe("ExportDialog", () => {
  interface Download {
    name: string;
    href: string;
    attached: boolean;
    blob: Blob;
  }

  const folder = "/home/u/Downloads";

  function setup(userOptions: Parameters<typeof userEvent.setup>[0] = {}) {
    const follows: Array<{ url: string; channel: string; fileName: string }> = [];
    const bridge = installFakeBridge({
      export_data: ({ exportPassword }) => {
        if (String(exportPassword).trim() === "") {
          throw emptyExportPasswordText;
        }
        return `{"sealed":"${exportPassword}"}`;
      },
      "plugin:event|listen": ({ event, url, handler, fileName }) => {
        expect(event).toBe("download-ended");
        follows.push({ url: String(url), channel: String(handler), fileName: String(fileName) });
        return { folder };
      },
    });
    const downloads: Download[] = [];
    const blobs = new Map<string, Blob>();
    let next = 0;
    URL.createObjectURL = vi.fn((blob: Blob) => {
      const address = `blob:test/${++next}`;
      blobs.set(address, blob);
      return address;
    });
    URL.revokeObjectURL = vi.fn((address: string) => {
      blobs.delete(address);
    });
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      downloads.push({ name: this.download, href: this.href, attached: this.isConnected, blob: blobs.get(this.href)! });
    });
    const onOpenChange = vi.fn();
    const user = renderWithOpener(
      (open, setOpen) => (
        <ExportDialog
          open={open}
          onOpenChange={(value) => {
            onOpenChange(value);
            setOpen(value);
          }}
        />
      ),
      userOptions,
    );
    // The shell's word on the latest download, once the page has started it.
    const tell = async (message: unknown) => {
      await waitFor(() => expect(downloads).toHaveLength(follows.length));
      act(() => bridge.deliver(follows.at(-1)!.channel, message));
    };
    return { bridge, downloads, follows, onOpenChange, tell, user };
  }

  const finished = (path: string) => ({ event: "Finished", data: { path } });
  const failed = (reason: string, where = folder) => ({ event: "Failed", data: { reason, folder: where } });
  // By the table's words, so that a case can run in either language.
  const dialog = () => screen.getByRole("dialog", { name: i18next.t("backup.exportTitle") });
  const exportButton = () => within(dialog()).getByRole("button", { name: i18next.t("backup.exportButton") });
  const loadingButton = () => within(dialog()).getByRole("button", { name: i18next.t("common.loading") });

  const password = () => screen.getByLabelText(i18next.t("backup.exportPasswordPlaceholder"));
  const confirmation = () => screen.getByLabelText(i18next.t("backup.exportConfirmPasswordPlaceholder"));

  it.each([
    { name: "an empty password", password: "", confirmation: "x", problem: "Please enter a password" },
    { name: "two different passwords", password: "abc", confirmation: "abd", problem: "Passwords do not match" },
    { name: "a confirmation differing in a space", password: "abc", confirmation: "abc ", problem: "Passwords do not match" },
  ])("refuses $name without a command", async ({ password: typed, confirmation: again, problem }) => {
    const { bridge, user } = setup();
    if (typed !== "") {
      await user.type(password(), typed);
    }
    await user.type(confirmation(), `${again}{Enter}`);
    expect(errors.mock.calls).toEqual([[problem]]);
    expect(bridge.calls).toHaveLength(0);
  });

  it("exports with a one-character password, waits for the file, names it, then empties and closes", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-07-01T00:15:00+02:00"));
    const { bridge, downloads, follows, onOpenChange, tell, user } = setup();
    expect(password()).toHaveFocus();
    await user.type(password(), "p");
    await user.type(confirmation(), "p{Enter}");
    await waitFor(() => expect(downloads).toHaveLength(1));

    expect(bridge.calls.map((call) => call.cmd)).toEqual(["export_data", "plugin:event|listen"]);
    expect(bridge.calls[0].args).toEqual({ exportPassword: "p" });
    const [download] = downloads;
    expect(follows).toEqual([
      { url: download.href, channel: expect.stringMatching(/^__CHANNEL__:\d+$/), fileName: "pavix_backup_2026-06-30.pavix" },
    ]);
    expect(download.name).toBe("pavix_backup_2026-06-30.pavix");
    expect(download.attached).toBe(true);
    expect(download.blob.type).toBe("application/json");
    await expect(download.blob.text()).resolves.toBe('{"sealed":"p"}');
    expect(document.querySelector("a[download]")).toBeNull();
    // Started is not written: still busy, nothing said, the dialog open.
    expect(loadingButton()).toBeDisabled();
    expect(successes).not.toHaveBeenCalled();
    expect(onOpenChange).not.toHaveBeenCalled();

    const path = `${folder}/pavix_backup_2026-06-30 (1).pavix`;
    await tell(finished(path));
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(successes.mock.calls).toEqual([["Data exported successfully", { description: path }]]);
    expect(errors).not.toHaveBeenCalled();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(download.href);

    await user.click(screen.getByRole("button", { name: "reopen" }));
    expect(password()).toHaveValue("");
    expect(confirmation()).toHaveValue("");
  });

  it.each([
    {
      name: "a full disk",
      end: (tell: (message: unknown) => Promise<void>) => tell(failed("No space left on device")),
      shown: `The backup file was not saved to ${folder}: No space left on device`,
    },
    {
      name: "a folder that cannot be written",
      end: (tell: (message: unknown) => Promise<void>) => tell(failed("Read-only file system", "/mnt/ro")),
      shown: "The backup file was not saved to /mnt/ro: Read-only file system",
    },
  ])("says the file was not saved, why and where on $name, keeps everything, and exports on a second press", async ({ end, shown }) => {
    const { downloads, onOpenChange, tell, user } = setup();
    await user.type(password(), "pw");
    await user.type(confirmation(), "pw{Enter}");
    await end(tell);
    await waitFor(() => expect(errors.mock.calls).toEqual([[shown]]));
    expect(successes).not.toHaveBeenCalled();
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(password()).toHaveValue("pw");
    expect(confirmation()).toHaveValue("pw");
    expect(exportButton()).toBeEnabled();

    await user.click(exportButton());
    await tell(finished(`${folder}/b.pavix`));
    await waitFor(() => expect(successes.mock.calls).toEqual([["Data exported successfully", { description: `${folder}/b.pavix` }]]));
    expect(downloads).toHaveLength(2);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("shows the shell's refusal to follow the download and starts none", async () => {
    const { bridge, downloads, onOpenChange, user } = setup();
    bridge.on("plugin:event|listen", () => {
      throw "Command plugin:event|listen not allowed by ACL";
    });
    await user.type(password(), "pw");
    await user.type(confirmation(), "pw{Enter}");
    await waitFor(() => expect(errors.mock.calls).toEqual([["Command plugin:event|listen not allowed by ACL"]]));
    expect(downloads).toHaveLength(0);
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(exportButton()).toBeEnabled();
  });

  it.each([
    ["en", `The backup file was not saved to ${folder}: The download did not finish within 60 seconds`],
    ["ja", `バックアップファイルを ${folder} に保存できませんでした: ダウンロードが 60 秒以内に終わりませんでした`],
  ])("counts a download with no word from the shell within 60 s as failed in %s, and ignores a late one", async (language, text) => {
    await i18next.changeLanguage(language);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { downloads, onOpenChange, tell, user } = setup({ advanceTimers: vi.advanceTimersByTime });
    await user.type(password(), "pw");
    await user.type(confirmation(), "pw{Enter}");
    await waitFor(() => expect(downloads).toHaveLength(1));
    await act(() => vi.advanceTimersByTimeAsync(59_000));
    expect(loadingButton()).toBeDisabled();
    expect(errors).not.toHaveBeenCalled();

    await act(() => vi.advanceTimersByTimeAsync(1_000));
    await waitFor(() => expect(errors.mock.calls).toEqual([[text]]));
    expect(exportButton()).toBeEnabled();
    await tell(finished(`${folder}/late.pavix`));
    expect(successes).not.toHaveBeenCalled();
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(password()).toHaveValue("pw");
  });

  it("shows the native refusal of a password of spaces, keeps the fields and stays open", async () => {
    const { downloads, onOpenChange, user } = setup();
    await user.type(password(), "  ");
    await user.type(confirmation(), "  {Enter}");
    await waitFor(() => expect(errors.mock.calls).toEqual([[emptyExportPasswordText]]));
    expect(downloads).toHaveLength(0);
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(password()).toHaveValue("  ");
    expect(screen.getByRole("button", { name: "Export" })).toBeEnabled();
  });

  it("disables everything and reads Loading... while exporting and until the file is written", async () => {
    const { bridge, tell, user } = setup();
    const pending = bridge.hold("export_data");
    await user.type(password(), "pw");
    await user.type(confirmation(), "pw{Enter}");
    const dialog = screen.getByRole("dialog", { name: "Export Data" });
    await waitFor(() => expect(within(dialog).getByRole("button", { name: "Loading..." })).toBeDisabled());
    expect(password()).toBeDisabled();
    expect(confirmation()).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toBeDisabled();
    pending.resolve("{}");
    await tell(finished(`${folder}/b.pavix`));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("keeps what was typed when closed without exporting", async () => {
    const { bridge, user } = setup();
    await user.type(password(), "kept");
    await user.type(confirmation(), "kep");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    await user.click(screen.getByRole("button", { name: "reopen" }));
    expect(password()).toHaveValue("kept");
    expect(confirmation()).toHaveValue("kep");
    expect(bridge.calls).toHaveLength(0);
  });
});

describe("ImportDialog", () => {
  function setup(answer: (password: string) => unknown = () => restored) {
    const bridge = installFakeBridge({ import_data: ({ importPassword }) => answer(String(importPassword)) });
    const onImportSuccess = vi.fn();
    const onSessionLost = vi.fn();
    const user = renderWithOpener((open, setOpen) => (
      <ImportDialog open={open} onOpenChange={setOpen} onImportSuccess={onImportSuccess} onSessionLost={onSessionLost} />
    ));
    return { bridge, onImportSuccess, onSessionLost, user };
  }

  const password = () => screen.getByLabelText("Backup password");
  const importButton = () =>
    within(screen.getByRole("dialog", { name: "Import Data" })).getByRole("button", { name: "Import" });

  async function fillAndSubmit(user: ReturnType<typeof userEvent.setup>, text = "sealed backup", typed = "k") {
    await chooseFile(user, backupFile(text));
    await user.type(password(), typed);
    await user.click(importButton());
  }

  it("shows the warning and asks for a file first, even with no password; an empty file counts as none", async () => {
    const { bridge, user } = setup();
    expect(screen.getByRole("note")).toHaveTextContent("Warning: Importing will overwrite all current groups and records.");
    expect(password()).toHaveAttribute("id", "import-pwd-input");
    expect(password()).not.toHaveFocus();
    expect(fileInput()).toHaveAttribute("accept", ".pavix,.wexul,.json");
    await user.click(importButton());
    await chooseFile(user, backupFile(""));
    await user.type(password(), "k{Enter}");
    expect(errors.mock.calls).toEqual([["Choose File"], ["Choose File"]]);
    await chooseFile(user, backupFile("text"));
    await user.clear(password());
    await user.click(importButton());
    expect(errors.mock.calls.at(-1)).toEqual(["Please enter a password"]);
    expect(screen.queryByRole("dialog", { name: "Confirm Import" })).toBeNull();
    expect(bridge.calls).toHaveLength(0);
  });

  it.each([
    { way: "Cancel", close: (user: ReturnType<typeof userEvent.setup>) => user.click(within(screen.getByRole("dialog", { name: "Confirm Import" })).getByRole("button", { name: "Cancel" })) },
    { way: "Escape", close: (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}") },
  ])("closing the confirmation by $way leaves the import dialog as it was and sends nothing", async ({ close }) => {
    const { bridge, user } = setup();
    await fillAndSubmit(user);
    const confirm = screen.getByRole("dialog", { name: "Confirm Import" });
    expect(confirm).toHaveAccessibleDescription("All current vault data will be overwritten. Are you sure you want to proceed?");
    await close(user);
    expect(screen.queryByRole("dialog", { name: "Confirm Import" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Import Data" })).toBeInTheDocument();
    expect(password()).toHaveValue("k");
    expect(screen.getByText("選択中: vault.pavix")).toBeInTheDocument();
    expect(bridge.calls).toHaveLength(0);
  });

  it("imports after confirmation, hands over the groups, then empties and closes", async () => {
    const { bridge, onImportSuccess, user } = setup();
    await fillAndSubmit(user, "the backup text", "k");
    await user.click(screen.getByRole("button", { name: i18next.t("backup.importConfirmButton") }));
    await waitFor(() => expect(onImportSuccess).toHaveBeenCalledExactlyOnceWith(restored));
    expect(bridge.calls).toEqual([{ cmd: "import_data", args: { importPassword: "k", rawContent: "the backup text" } }]);
    expect(successes.mock.calls).toEqual([["Data imported successfully"]]);
    expect(screen.queryByRole("dialog")).toBeNull();

    await user.click(screen.getByRole("button", { name: "reopen" }));
    expect(password()).toHaveValue("");
    expect(screen.queryByText(/^選択中: /)).toBeNull();
    await user.type(password(), "k{Enter}");
    expect(errors.mock.calls).toEqual([["Choose File"]]);
  });

  it.each([
    { name: "the locked vault", native: lockedText, shown: "The vault is locked. Please unlock with your master password before importing.", lost: 1 },
    { name: "a wrong password", native: mismatchText, shown: mismatchText, lost: 0 },
  ])("shows $name and keeps everything", async ({ native, shown, lost }) => {
    const { onImportSuccess, onSessionLost, user } = setup(() => {
      throw native;
    });
    await fillAndSubmit(user);
    await user.click(screen.getByRole("button", { name: i18next.t("backup.importConfirmButton") }));
    await waitFor(() => expect(errors.mock.calls).toEqual([[shown]]));
    expect(onImportSuccess).not.toHaveBeenCalled();
    expect(onSessionLost).toHaveBeenCalledTimes(lost);
    expect(screen.getByRole("dialog", { name: "Import Data" })).toBeInTheDocument();
    expect(password()).toHaveValue("k");
    expect(importButton()).toBeEnabled();
  });

  it("reopens with a fresh picker but the chosen name and text still there", async () => {
    const { bridge, user } = setup();
    await chooseFile(user, backupFile("kept text", "kept.wexul"));
    await user.type(password(), "k");
    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("button", { name: "reopen" }));
    expect(fileInput().files).toHaveLength(0);
    expect(screen.getByText("選択中: kept.wexul")).toBeInTheDocument();
    await user.click(importButton());
    await user.click(screen.getByRole("button", { name: i18next.t("backup.importConfirmButton") }));
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    expect(bridge.calls[0].args).toEqual({ importPassword: "k", rawContent: "kept text" });
  });

  it.each([
    { order: "the later read ends first", ends: ["right.pavix", "large.pavix"] },
    { order: "the earlier read ends first", ends: ["large.pavix", "right.pavix"] },
  ])("submitted while reading, confirms and imports the file chosen last when $order", async ({ ends }) => {
    const { bridge, onImportSuccess, user } = setup();
    const reads = controlFileReads();
    await user.upload(fileInput(), backupFile("large backup", "large.pavix"));
    await user.upload(fileInput(), backupFile("right backup", "right.pavix"));
    await user.type(password(), "k");
    await user.click(importButton());
    expect(screen.queryByRole("dialog", { name: "Confirm Import" })).toBeNull();
    for (const name of ends) {
      await reads.load(name);
    }
    expect(screen.getByText("選択中: right.pavix")).toBeInTheDocument();
    await user.click(await screen.findByRole("button", { name: i18next.t("backup.importConfirmButton") }));
    await waitFor(() => expect(onImportSuccess).toHaveBeenCalledOnce());
    expect(bridge.calls).toEqual([{ cmd: "import_data", args: { importPassword: "k", rawContent: "right backup" } }]);
    expect(errors).not.toHaveBeenCalled();
  });

  it("disables the file, the password and both buttons and reads Loading... while importing", async () => {
    const { bridge, onImportSuccess, user } = setup();
    const pending = bridge.hold("import_data");
    await fillAndSubmit(user);
    await user.click(screen.getByRole("button", { name: i18next.t("backup.importConfirmButton") }));
    const dialog = screen.getByRole("dialog", { name: "Import Data" });
    await waitFor(() => expect(within(dialog).getByRole("button", { name: "Loading..." })).toBeDisabled());
    expect(fileInput()).toBeDisabled();
    expect(password()).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toBeDisabled();
    pending.resolve(restored);
    await waitFor(() => expect(onImportSuccess).toHaveBeenCalledOnce());
  });
});
