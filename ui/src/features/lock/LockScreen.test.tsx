// The lock screen against a fake bridge: empty, wrong and right passwords, native
// failures, retries without limit and the busy state.
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { i18next } from "../../i18n";
import { installFakeBridge } from "../../test/fakeBridge";
import { LockScreen } from "./LockScreen";
import { spyOnToasts } from "../../test/toastSpies";

let errors: MockInstance<typeof toast.error>;

function setup(verify: (password: string) => unknown) {
  const bridge = installFakeBridge({ verify_master_password: ({ password }) => verify(String(password)) });
  const onUnlock = vi.fn();
  render(<LockScreen onUnlock={onUnlock} />);
  return { bridge, onUnlock, user: userEvent.setup() };
}

const input = () => screen.getByTestId("auth-password-input");
const button = () => screen.getByTestId("auth-unlock-button");

beforeEach(async () => {
  await i18next.changeLanguage("en");
  ({ errors } = spyOnToasts());
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("LockScreen", () => {
  it("shows the locked card with the password field focused", () => {
    setup(() => true);
    expect(screen.getByTestId("auth-screen")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Pavix is Locked" })).toBeInTheDocument();
    expect(input()).toHaveAttribute("type", "password");
    expect(input()).toHaveFocus();
    expect(button()).toHaveTextContent("Unlock");
  });

  it("asks for a password without calling the native side when the field is empty", async () => {
    const { bridge, user, onUnlock } = setup(() => true);
    await user.click(button());
    expect(errors.mock.calls).toEqual([["Please enter a password"]]);
    expect(bridge.calls).toHaveLength(0);
    expect(onUnlock).not.toHaveBeenCalled();
  });

  it("refuses wrong passwords, keeping the text, and allows further attempts at once", async () => {
    const { bridge, user, onUnlock } = setup((password) => password === "right one");
    await user.type(input(), "wrong{Enter}");
    await waitFor(() => expect(errors.mock.calls).toEqual([["Invalid password"]]));
    expect(input()).toHaveValue("wrong");
    await user.type(input(), "{Enter}");
    await waitFor(() => expect(errors).toHaveBeenCalledTimes(2));
    await user.clear(input());
    await user.type(input(), "right one{Enter}");
    await waitFor(() => expect(onUnlock).toHaveBeenCalledOnce());
    expect(bridge.callsTo("verify_master_password").map((call) => call.args)).toEqual([
      { password: "wrong" },
      { password: "wrong" },
      { password: "right one" },
    ]);
  });

  it("sends the password as typed and shows a native failure verbatim", async () => {
    const { bridge, user, onUnlock } = setup(() => {
      throw "IOエラー: auth.json を読めません";
    });
    await user.type(input(), "  spaced  {Enter}");
    await waitFor(() => expect(errors.mock.calls).toEqual([["IOエラー: auth.json を読めません"]]));
    expect(bridge.calls[0].args).toEqual({ password: "  spaced  " });
    expect(onUnlock).not.toHaveBeenCalled();
    expect(button()).toBeEnabled();
  });

  it("disables the field and the button and reads Loading... while verifying", async () => {
    const { bridge, user, onUnlock } = setup(() => true);
    const pending = bridge.hold("verify_master_password");
    await user.type(input(), "pass{Enter}");
    await waitFor(() => expect(button()).toHaveTextContent("Loading..."));
    expect(input()).toBeDisabled();
    expect(button()).toBeDisabled();
    pending.resolve(true);
    await waitFor(() => expect(onUnlock).toHaveBeenCalledOnce());
    expect(bridge.calls).toHaveLength(1);
  });
});
