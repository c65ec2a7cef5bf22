// The header's buttons and the group sidebar: selection, the add and rename dialogs and
// deletion with its last-group rule.
import { render, screen, within } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TooltipProvider } from "../../components/ui/tooltip";
import { i18next } from "../../i18n";
import type { Group } from "../../lib/types";
import { AppHeader } from "./AppHeader";
import { GroupSidebar } from "./GroupSidebar";

const group = (id: string, name: string): Group => ({ id, name, columns: [], rows: [] });
const threeGroups = [group("g1", "Work"), group("g2", "Home"), group("g3", "Home")];

function renderSidebar(groups: Group[] = threeGroups, readOnly = false) {
  const calls = {
    select: vi.fn(),
    add: vi.fn(),
    rename: vi.fn(),
    remove: vi.fn(),
  };
  render(
    <GroupSidebar
      groups={groups}
      selectedGroupId="g1"
      onSelectGroup={calls.select}
      onAddGroup={calls.add}
      onRenameGroup={calls.rename}
      onDeleteGroup={calls.remove}
      readOnly={readOnly}
    />,
  );
  const user = userEvent.setup({ pointerEventsCheck: PointerEventsCheckLevel.Never });
  return { calls, user };
}

const entries = () => screen.getAllByRole("listitem");

async function chooseFromMenu(user: ReturnType<typeof userEvent.setup>, index: number, item: string) {
  await user.click(within(entries()[index]).getByRole("button", { expanded: false }));
  await user.click(within(screen.getByRole("menu")).getByRole("menuitem", { name: item }));
}

let errors: ReturnType<typeof vi.fn>;

beforeEach(async () => {
  await i18next.changeLanguage("en");
  errors = vi.fn(() => "");
  vi.spyOn(toast, "error").mockImplementation(errors as unknown as typeof toast.error);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("AppHeader", () => {
  it("shows the mark and the four buttons in order, each calling its own callback", async () => {
    const calls = { onOpenExport: vi.fn(), onOpenImport: vi.fn(), onOpenSettings: vi.fn(), onLock: vi.fn() };
    render(
      <TooltipProvider>
        <AppHeader {...calls} />
      </TooltipProvider>,
    );
    expect(screen.getByRole("img", { name: "Pavix" })).toHaveAttribute("src", "/icon.svg");
    expect(screen.getByText("Pavix")).toBeInTheDocument();
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((button) => button.getAttribute("aria-label"))).toEqual(["Export", "Import", "Settings", "Lock"]);

    const user = userEvent.setup();
    const order = [calls.onOpenExport, calls.onOpenImport, calls.onOpenSettings, calls.onLock];
    for (const [index, button] of buttons.entries()) {
      await user.click(button);
      expect(order.map((callback) => callback.mock.calls.length)).toEqual(order.map((_, i) => (i <= index ? 1 : 0)));
    }
  });

  it("names each button in a tooltip on hover", async () => {
    render(<AppHeader onLock={vi.fn()} onOpenSettings={vi.fn()} onOpenExport={vi.fn()} onOpenImport={vi.fn()} />);
    const user = userEvent.setup();
    await user.hover(screen.getByRole("button", { name: "Settings" }));
    expect(await screen.findByRole("tooltip", {}, { timeout: 2000 })).toHaveTextContent("Settings");
  });
});

describe("GroupSidebar list", () => {
  it("lists the groups in order, marks the selected one, and selects on a click", async () => {
    const { calls, user } = renderSidebar();
    expect(entries().map((entry) => entry.textContent)).toEqual(["Work", "Home", "Home"]);
    expect(within(entries()[0]).getByRole("button", { current: true })).toHaveTextContent("Work");
    await user.click(within(entries()[2]).getByText("Home"));
    expect(calls.select).toHaveBeenCalledWith("g3");
  });

  it("opening another group's menu does not select it", async () => {
    const { calls, user } = renderSidebar();
    await user.click(within(entries()[1]).getByRole("button", { expanded: false }));
    expect(screen.getByRole("menu")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(calls.select).not.toHaveBeenCalled();
  });

  it("offers no change while the vault's groups were not read", () => {
    renderSidebar(threeGroups, true);
    expect(screen.getByRole("button", { name: "Add Group" })).toBeDisabled();
    expect(within(entries()[0]).queryByRole("button", { expanded: false })).toBeNull();
  });
});

describe("GroupSidebar adding", () => {
  it("adds the trimmed name, empties the field on success, and refuses a name of spaces", async () => {
    const { calls, user } = renderSidebar();
    await user.click(screen.getByRole("button", { name: "Add Group" }));
    const input = screen.getByLabelText("New group name");
    expect(input).toHaveAttribute("id", "group-name");
    expect(input).toHaveAttribute("placeholder", "New group name");
    expect(input).toHaveFocus();

    await user.type(input, "   {Enter}");
    expect(screen.getByRole("button", { name: "Create" })).toBeDisabled();
    expect(calls.add).not.toHaveBeenCalled();

    await user.type(input, "  Travel {Enter}");
    expect(calls.add).toHaveBeenCalledExactlyOnceWith("Travel");
    expect(screen.queryByRole("dialog")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Add Group" }));
    expect(screen.getByLabelText("New group name")).toHaveValue("");
  });

  it("keeps what was typed when closed without creating", async () => {
    const { calls, user } = renderSidebar();
    await user.click(screen.getByRole("button", { name: "Add Group" }));
    await user.type(screen.getByLabelText("New group name"), "Draft");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await user.click(screen.getByRole("button", { name: "Add Group" }));
    expect(screen.getByLabelText("New group name")).toHaveValue("Draft");
    expect(calls.add).not.toHaveBeenCalled();
  });
});

describe("GroupSidebar renaming", () => {
  it("renames the menu's group with the trimmed name, and saves an unchanged name too", async () => {
    const { calls, user } = renderSidebar();
    await chooseFromMenu(user, 1, "Rename");
    const input = screen.getByRole("textbox", { name: "Rename" });
    expect(input).toHaveAttribute("id", "rename-group-name");
    expect(input).toHaveValue("Home");
    expect(input).toHaveFocus();
    await user.clear(input);
    await user.type(input, " Family  {Enter}");
    expect(calls.rename).toHaveBeenLastCalledWith("g2", "Family");
    expect(screen.queryByRole("dialog")).toBeNull();

    await chooseFromMenu(user, 0, "Rename");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(calls.rename).toHaveBeenLastCalledWith("g1", "Work");
    expect(calls.select).not.toHaveBeenCalled();
  });

  it("refuses a name of spaces, and starts again from the current name after a cancel", async () => {
    const { calls, user } = renderSidebar();
    await chooseFromMenu(user, 0, "Rename");
    await user.clear(screen.getByRole("textbox", { name: "Rename" }));
    await user.type(screen.getByRole("textbox", { name: "Rename" }), "  {Enter}");
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();

    await chooseFromMenu(user, 0, "Rename");
    expect(screen.getByRole("textbox", { name: "Rename" })).toHaveValue("Work");
    expect(calls.rename).not.toHaveBeenCalled();
  });
});

describe("GroupSidebar deleting", () => {
  it("refuses to delete the last group with a toast and no dialog", async () => {
    const { calls, user } = renderSidebar([group("g1", "Only")]);
    await chooseFromMenu(user, 0, "Delete Group");
    expect(errors).toHaveBeenCalledWith("Cannot delete the last group");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(calls.remove).not.toHaveBeenCalled();
  });

  it("deletes the menu's group only when confirmed", async () => {
    const { calls, user } = renderSidebar();
    await chooseFromMenu(user, 2, "Delete Group");
    const dialog = screen.getByRole("dialog", { name: "Delete Group" });
    expect(dialog).toHaveAccessibleDescription(
      "Are you sure you want to delete this group? All records inside will be deleted.",
    );
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(calls.remove).not.toHaveBeenCalled();
    expect(screen.queryByRole("dialog")).toBeNull();

    await chooseFromMenu(user, 2, "Delete Group");
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete" }));
    expect(calls.remove).toHaveBeenCalledExactlyOnceWith("g3");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(errors).not.toHaveBeenCalled();
  });
});
