// The first-start screen against a fake bridge: the set-password checks in order, the
// restore path with its file, and what survives switching between the two.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { i18next } from "../../i18n";
import { installFakeBridge } from "../../test/fakeBridge";
import { backupFile, chooseFile as choose, controlFileReads, fileInput, fileOfSize } from "../../test/backupFiles";
import { backupFileSizeLimit } from "../../hooks/useBackupFile";
import { SetupScreen } from "./SetupScreen";
import { spyOnToasts } from "../../test/toastSpies";

const emptyPasswordText = "パスワードが空です";

let errors: MockInstance<typeof toast.error>;
let successes: MockInstance<typeof toast.success>;

function setup() {
  const bridge = installFakeBridge({
    set_master_password: ({ password }) => {
      if (String(password).trim() === "") {
        throw emptyPasswordText;
      }
      return null;
    },
    import_data: ({ importPassword }) => {
      if (importPassword !== "k") {
        throw "パスワードが一致しません";
      }
      return [{ id: "g", name: "Restored", columns: [], rows: [] }];
    },
  });
  const onSuccess = vi.fn();
  render(<SetupScreen open onSuccess={onSuccess} />);
  // The picker may return any file (its "all files" choice), so accept is not applied.
  return { bridge, onSuccess, user: userEvent.setup({ applyAccept: false }) };
}

const passwordInput = () => screen.getByTestId("setup-password-input");
const confirmInput = () => screen.getByTestId("setup-confirm-password-input");

async function typeInto(user: ReturnType<typeof userEvent.setup>, element: HTMLElement, text: string) {
  if (text !== "") {
    await user.type(element, text);
  }
}

beforeEach(async () => {
  await i18next.changeLanguage("en");
  ({ errors, successes } = spyOnToasts());
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("SetupScreen set password", () => {
  it("labels its inputs, focuses the password and cannot be closed", async () => {
    const { user } = setup();
    const dialog = screen.getByRole("dialog", { name: "Welcome to Pavix" });
    expect(dialog).toHaveAccessibleDescription(
      "Please set a master password to protect your data. Keep it safe as it cannot be recovered.",
    );
    expect(screen.getByLabelText("Master Password")).toBe(passwordInput());
    expect(screen.getByLabelText("Confirm Password")).toBe(confirmInput());
    expect(passwordInput()).toHaveAttribute("id", "setup-password");
    expect(passwordInput()).toHaveAttribute("type", "password");
    expect(passwordInput()).toHaveFocus();
    expect(screen.getByText("または")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it.each([
    { name: "both empty", password: "", confirmation: "", problem: "Please enter a password" },
    { name: "3 characters with the same confirmation", password: "abc", confirmation: "abc", problem: "Password must be at least 4 characters" },
    { name: "3 characters with an empty confirmation", password: "abc", confirmation: "", problem: "Password must be at least 4 characters" },
    { name: "one astral character (2 code units)", password: "😀", confirmation: "😀", problem: "Password must be at least 4 characters" },
    { name: "4 characters, another confirmation", password: "abcd", confirmation: "abce", problem: "Passwords do not match" },
    { name: "a confirmation with a trailing space", password: "abcd", confirmation: "abcd ", problem: "Passwords do not match" },
  ])("refuses $name with one toast and no command", async ({ password, confirmation, problem }) => {
    const { bridge, user, onSuccess } = setup();
    await typeInto(user, passwordInput(), password);
    await typeInto(user, confirmInput(), confirmation);
    await user.click(screen.getByTestId("setup-submit-button"));
    expect(errors.mock.calls).toEqual([[problem]]);
    expect(bridge.calls).toHaveLength(0);
    expect(onSuccess).not.toHaveBeenCalled();
  });

  it.each([
    { name: "4 plain characters", password: "abcd" },
    { name: "two astral characters counting as 4", password: "𝄞😀" },
  ])("sets $name exactly as typed, by Enter", async ({ password }) => {
    const { bridge, user, onSuccess } = setup();
    await user.type(passwordInput(), password);
    await user.type(confirmInput(), `${password}{Enter}`);
    await waitFor(() => expect(onSuccess).toHaveBeenCalledOnce());
    expect(bridge.calls).toEqual([{ cmd: "set_master_password", args: { password } }]);
    expect(successes.mock.calls).toEqual([["Completed successfully"]]);
    expect(errors).not.toHaveBeenCalled();
  });

  it("shows the native refusal of a password of spaces and keeps the fields", async () => {
    const { bridge, user, onSuccess } = setup();
    await user.type(passwordInput(), "    ");
    await user.type(confirmInput(), "    {Enter}");
    await waitFor(() => expect(errors.mock.calls).toEqual([[emptyPasswordText]]));
    expect(bridge.callsTo("set_master_password")).toHaveLength(1);
    expect(onSuccess).not.toHaveBeenCalled();
    expect(passwordInput()).toHaveValue("    ");
    expect(screen.getByTestId("setup-submit-button")).toBeEnabled();
  });

  it("disables the form and reads Loading... while the command runs", async () => {
    const { bridge, user, onSuccess } = setup();
    const pending = bridge.hold("set_master_password");
    await user.type(passwordInput(), "abcd");
    await user.type(confirmInput(), "abcd{Enter}");
    await waitFor(() => expect(screen.getByTestId("setup-submit-button")).toHaveTextContent("Loading..."));
    for (const control of [passwordInput(), confirmInput(), screen.getByTestId("setup-submit-button")]) {
      expect(control).toBeDisabled();
    }
    expect(screen.getByRole("button", { name: "Restore from Backup" })).toBeDisabled();
    fireEvent.submit(screen.getByTestId("setup-password-form"));
    pending.resolve(null);
    await waitFor(() => expect(onSuccess).toHaveBeenCalledOnce());
    expect(bridge.callsTo("set_master_password")).toHaveLength(1);
  });
});

describe("SetupScreen restore", () => {
  async function openRestore(user: ReturnType<typeof userEvent.setup>) {
    await user.click(screen.getByRole("button", { name: "Restore from Backup" }));
  }
  const backupPassword = () => screen.getByLabelText("Backup password");

  it("asks for a file first, even with no password, and counts an empty file as none", async () => {
    const { bridge, user } = setup();
    await openRestore(user);
    expect(fileInput()).toHaveAttribute("accept", ".pavix,.wexul,.json");
    expect(backupPassword()).toHaveFocus();
    await user.click(screen.getByRole("button", { name: "Import" }));
    await choose(user, backupFile("earlier text", "earlier.pavix"));
    await choose(user, backupFile(""));
    expect(screen.getByText("選択中: vault.pavix")).toBeInTheDocument();
    await user.type(backupPassword(), "k{Enter}");
    expect(errors.mock.calls).toEqual([["Choose File"], ["Choose File"]]);
    expect(bridge.calls).toHaveLength(0);
  });

  it("restores with a one-character password and the file's text, whatever the file's name", async () => {
    const { bridge, user, onSuccess } = setup();
    await openRestore(user);
    await choose(user, backupFile('{"version":1}', "backup.txt"));
    await user.click(screen.getByRole("button", { name: "Import" }));
    await waitFor(() => expect(errors.mock.calls).toEqual([["Please enter a password"]]));
    await user.type(backupPassword(), "k{Enter}");
    await waitFor(() => expect(onSuccess).toHaveBeenCalledOnce());
    expect(bridge.calls).toEqual([{ cmd: "import_data", args: { importPassword: "k", rawContent: '{"version":1}' } }]);
    expect(successes.mock.calls).toEqual([["Data imported successfully"]]);
  });

  it("shows a native failure and stays in the restore mode with its fields", async () => {
    const { user, onSuccess } = setup();
    await openRestore(user);
    await choose(user, backupFile("sealed"));
    await user.type(backupPassword(), "wrong{Enter}");
    await waitFor(() => expect(errors.mock.calls).toEqual([["パスワードが一致しません"]]));
    expect(onSuccess).not.toHaveBeenCalled();
    expect(backupPassword()).toHaveValue("wrong");
    expect(screen.getByText("選択中: vault.pavix")).toBeInTheDocument();
  });

  it("keeps both modes' fields across switching, with a fresh picker and the stored text", async () => {
    const { bridge, user, onSuccess } = setup();
    await user.type(passwordInput(), "abcd");
    await openRestore(user);
    await choose(user, backupFile("first text", "first.pavix"));
    // A cancelled picker changes nothing.
    fireEvent.change(fileInput(), { target: { files: [] } });
    await user.type(backupPassword(), "k");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(passwordInput()).toHaveValue("abcd");

    await openRestore(user);
    expect(fileInput().files).toHaveLength(0);
    expect(screen.getByText("選択中: first.pavix")).toBeInTheDocument();
    expect(backupPassword()).toHaveValue("k");
    await user.click(screen.getByRole("button", { name: "Import" }));
    await waitFor(() => expect(onSuccess).toHaveBeenCalledOnce());
    expect(bridge.calls[0].args).toEqual({ importPassword: "k", rawContent: "first text" });
  });

  it("shows the error toast when the file cannot be read and keeps the name and text read before", async () => {
    const { bridge, user } = setup();
    const reads = controlFileReads();
    await openRestore(user);
    await user.upload(fileInput(), backupFile("good text", "good.pavix"));
    await reads.load("good.pavix");
    await user.upload(fileInput(), backupFile("unreadable", "folder"));
    expect(screen.getByText("選択中: folder")).toBeInTheDocument();
    reads.fail("folder");
    expect(errors.mock.calls).toEqual([["An error occurred"]]);
    expect(screen.getByText("選択中: good.pavix")).toBeInTheDocument();
    await user.type(backupPassword(), "k{Enter}");
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    expect(bridge.calls[0].args.rawContent).toBe("good text");
  });

  it.each([
    { order: "the earlier read ends first", ends: ["large.pavix", "right.pavix"] },
    { order: "the later read ends first", ends: ["right.pavix", "large.pavix"] },
  ])("restores the file chosen last when two reads overlap and $order", async ({ ends }) => {
    const { bridge, user, onSuccess } = setup();
    const reads = controlFileReads();
    await openRestore(user);
    await user.upload(fileInput(), backupFile("large backup", "large.pavix"));
    await user.upload(fileInput(), backupFile("right backup", "right.pavix"));
    expect(reads.aborted()).toEqual(["large.pavix"]);
    for (const name of ends) {
      await reads.load(name);
      expect(screen.getByText("選択中: right.pavix")).toBeInTheDocument();
    }
    await user.type(backupPassword(), "k{Enter}");
    await waitFor(() => expect(onSuccess).toHaveBeenCalledOnce());
    expect(bridge.calls).toEqual([{ cmd: "import_data", args: { importPassword: "k", rawContent: "right backup" } }]);
    expect(errors).not.toHaveBeenCalled();
  });

  it("waits with a restore started during the read for the named file, and a late stale read changes nothing", async () => {
    const { bridge, user, onSuccess } = setup();
    const reads = controlFileReads();
    await openRestore(user);
    await user.upload(fileInput(), backupFile("old backup", "old.pavix"));
    await reads.load("old.pavix");
    await user.upload(fileInput(), backupFile("large backup", "large.pavix"));
    await user.upload(fileInput(), backupFile("right backup", "right.pavix"));
    await user.type(backupPassword(), "k{Enter}");
    expect(screen.getByRole("button", { name: "Loading..." })).toBeDisabled();
    expect(bridge.calls).toHaveLength(0);
    await reads.load("right.pavix");
    await waitFor(() => expect(onSuccess).toHaveBeenCalledOnce());
    await reads.load("large.pavix");
    expect(screen.getByText("選択中: right.pavix")).toBeInTheDocument();
    expect(bridge.calls).toEqual([{ cmd: "import_data", args: { importPassword: "k", rawContent: "right backup" } }]);
    expect(errors).not.toHaveBeenCalled();
  });

  it("sends nothing when the read that a restore waits for fails, and names the earlier file again", async () => {
    const { bridge, user } = setup();
    const reads = controlFileReads();
    await openRestore(user);
    await user.upload(fileInput(), backupFile("old backup", "old.pavix"));
    await reads.load("old.pavix");
    await user.upload(fileInput(), backupFile("", "folder"));
    await user.type(backupPassword(), "k{Enter}");
    reads.fail("folder");
    await waitFor(() => expect(screen.getByRole("button", { name: "Import" })).toBeEnabled());
    expect(errors.mock.calls).toEqual([["An error occurred"]]);
    expect(screen.getByText("選択中: old.pavix")).toBeInTheDocument();
    expect(bridge.calls).toHaveLength(0);
  });

  it.each([
    { name: "a file of the largest size", size: backupFileSizeLimit, read: true },
    { name: "a file one byte larger", size: backupFileSizeLimit + 1, read: false },
  ])("reads $name only if it can go whole in one message", async ({ size, read }) => {
    const { user } = setup();
    const reads = controlFileReads();
    await openRestore(user);
    await user.upload(fileInput(), backupFile("kept backup", "kept.pavix"));
    await reads.load("kept.pavix");
    await user.upload(fileInput(), fileOfSize(size, "huge.pavix"));
    expect(reads.started().includes("huge.pavix")).toBe(read);
    if (read) {
      expect(screen.getByText("選択中: huge.pavix")).toBeInTheDocument();
      return;
    }
    expect(errors.mock.calls).toEqual([["Invalid data format: invalid backup file format: the file is larger than 170 MiB"]]);
    expect(screen.getByText("選択中: kept.pavix")).toBeInTheDocument();
  });
});
