// The update dialog against a fake bridge: statuses, percentages, errors, retry and the
// closing rules while an installation runs.
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent, { PointerEventsCheckLevel } from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { i18next } from "../../i18n";
import { installFakeBridge, type FakeBridge } from "../../test/fakeBridge";
import type { DownloadEvent, UpdateOffer } from "./types";
import { UpdateDialog } from "./UpdateDialog";

const offer: UpdateOffer = {
  rid: 42,
  version: "0.2.0",
  currentVersion: "0.1.6",
  body: "Fixes:\n  - faster   search",
  date: "2026-12-01T10:00:00Z",
  rawJson: { version: "0.2.0" },
};

const startsDownload = "plugin:updater|download_and_install";

function setup(update: UpdateOffer | null = offer) {
  const bridge = installFakeBridge({ relaunch_app: () => null });
  const download = bridge.hold(startsDownload);
  const onClose = vi.fn();
  // The modal overlay makes the page inert to pointers; a press outside must still reach it.
  const user = userEvent.setup({ pointerEventsCheck: PointerEventsCheckLevel.Never });
  const view = render(<UpdateDialog open={update !== null} update={update} onClose={onClose} />);
  return { bridge, download, onClose, user, view };
}

async function startInstall(bridge: FakeBridge, user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole("button", { name: "Update Now" }));
  await waitFor(() => expect(bridge.callsTo(startsDownload)).toHaveLength(1));
  const call = bridge.callsTo(startsDownload).at(-1)!;
  return (message: DownloadEvent) => act(() => bridge.deliver(call.args.onEvent as string, message));
}

function percentage(): number {
  return Number(screen.getByRole("progressbar").getAttribute("aria-valuenow"));
}

beforeEach(async () => {
  await i18next.changeLanguage("en");
});

describe("UpdateDialog offer", () => {
  it("shows the versions, and the release notes with their spacing kept", () => {
    setup();
    expect(screen.getByRole("dialog", { name: "Update Available" })).toBeInTheDocument();
    expect(screen.getByText("A new version 0.2.0 is available.")).toBeInTheDocument();
    expect(screen.getByText("Current: 0.1.6")).toBeInTheDocument();
    expect(screen.getByText("Release Notes")).toBeInTheDocument();
    expect(screen.getByTestId("update-release-notes").textContent).toBe(offer.body);
    expect(screen.getByTestId("update-release-notes")).toHaveClass("whitespace-pre-wrap");
    expect(screen.getByRole("button", { name: "Later" })).toBeEnabled();
  });

  it.each([
    ["absent", undefined],
    ["empty", ""],
    ["null", null],
  ])("shows no notes label or box when the body is %s", (_, body) => {
    setup({ ...offer, body });
    expect(screen.queryByText("Release Notes")).toBeNull();
    expect(screen.queryByTestId("update-release-notes")).toBeNull();
  });

  it("renders nothing without an offer", () => {
    const { view } = setup(null);
    expect(view.container).toBeEmptyDOMElement();
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("UpdateDialog progress", () => {
  // Each step is one channel message and the percentage shown after it.
  it.each<[string, Array<[DownloadEvent, number]>]>([
    [
      "an announced size, rounded half up",
      [
        [{ event: "Started", data: { contentLength: 200 } }, 0],
        [{ event: "Progress", data: { chunkLength: 29 } }, 15], // 14.5
        [{ event: "Progress", data: { chunkLength: 1 } }, 15],
        [{ event: "Progress", data: { chunkLength: 70 } }, 50],
        [{ event: "Progress", data: { chunkLength: 99 } }, 100], // 99.5
      ],
    ],
    [
      "thirds and eighths",
      [
        [{ event: "Started", data: { contentLength: 24 } }, 0],
        [{ event: "Progress", data: { chunkLength: 3 } }, 13], // 12.5
        [{ event: "Progress", data: { chunkLength: 5 } }, 33], // 33.3…
        [{ event: "Progress", data: { chunkLength: 8 } }, 67], // 66.6…
      ],
    ],
    [
      "more bytes than announced",
      [
        [{ event: "Started", data: { contentLength: 100 } }, 0],
        [{ event: "Progress", data: { chunkLength: 90 } }, 90],
        [{ event: "Progress", data: { chunkLength: 60 } }, 100],
      ],
    ],
    [
      "no announced size",
      [
        [{ event: "Started", data: {} }, 0],
        [{ event: "Progress", data: { chunkLength: 5000 } }, 0],
        [{ event: "Progress", data: { chunkLength: 5000 } }, 0],
      ],
    ],
    [
      "a null size",
      [
        [{ event: "Started", data: { contentLength: null } }, 0],
        [{ event: "Progress", data: { chunkLength: 10 } }, 0],
      ],
    ],
  ])("%s", async (_, steps) => {
    const { bridge, user } = setup();
    const send = await startInstall(bridge, user);
    expect(screen.getByText("Downloading... (0%)")).toBeInTheDocument();
    for (const [message, expected] of steps) {
      send(message);
      expect(percentage()).toBe(expected);
      expect(screen.getByText(`Downloading... (${expected}%)`)).toBeInTheDocument();
    }
    send({ event: "Finished" });
    expect(percentage()).toBe(100);
    expect(screen.getAllByText("Installing update...")).toHaveLength(2); // phase and button
  });

  it("installs, then restarts through relaunch_app", async () => {
    const { bridge, download, user } = setup();
    const send = await startInstall(bridge, user);
    expect(bridge.callsTo(startsDownload)[0].args).toEqual({
      onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/),
      rid: 42,
    });
    send({ event: "Started", data: { contentLength: 10 } });
    send({ event: "Progress", data: { chunkLength: 10 } });
    send({ event: "Finished" });
    expect(bridge.callsTo("relaunch_app")).toHaveLength(0);
    download.resolve(null);
    await screen.findByText("Restarting application...");
    expect(bridge.callsTo("relaunch_app")).toEqual([{ cmd: "relaunch_app", args: {} }]);
    expect(screen.getByRole("button", { name: "Installing update..." })).toBeDisabled();
  });
});

describe("UpdateDialog failures", () => {
  it.each([
    ["a text", "the download does not match its signature", "the download does not match its signature"],
    ["another object", { code: 5 }, "[object Object]"],
  ])("shows the updater's error given as %s", async (_, rejection, shown) => {
    const { bridge, download, user } = setup();
    await startInstall(bridge, user);
    download.reject(rejection);
    expect(await screen.findByRole("alert")).toHaveTextContent(`Update failed: ${shown}`);
    expect(screen.getByRole("button", { name: "Retry" })).toBeEnabled();
    expect(bridge.callsTo("relaunch_app")).toHaveLength(0);
  });

  it("shows a post that the web view itself rejects as the tables' error text", async () => {
    const { user } = setup();
    window.webkit!.messageHandlers!.pavix!.postMessage = () => Promise.reject(new Error("Out of memory"));
    await user.click(screen.getByRole("button", { name: "Update Now" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(/^Update failed: An error occurred$/);
  });

  it("shows a failed relaunch as an error", async () => {
    const { bridge, download, user } = setup();
    bridge.on("relaunch_app", () => {
      throw "restart refused";
    });
    await startInstall(bridge, user);
    download.resolve(null);
    expect(await screen.findByRole("alert")).toHaveTextContent("Update failed: restart refused");
  });

  it("retries from 0% with a new download", async () => {
    const { bridge, download, user } = setup();
    const send = await startInstall(bridge, user);
    send({ event: "Started", data: { contentLength: 10 } });
    send({ event: "Progress", data: { chunkLength: 5 } });
    expect(percentage()).toBe(50);
    download.reject("connection reset");
    await screen.findByRole("alert");

    const second = bridge.hold(startsDownload);
    await user.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(bridge.callsTo(startsDownload)).toHaveLength(2));
    expect(percentage()).toBe(0);
    expect(screen.getByText("Downloading... (0%)")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    const [first, again] = bridge.callsTo(startsDownload);
    expect(again.args.onEvent).not.toBe(first.args.onEvent);

    // Messages of the first channel no longer move the bar.
    act(() => bridge.deliver(first.args.onEvent as string, { event: "Progress", data: { chunkLength: 5 } }));
    expect(percentage()).toBe(0);
    act(() => bridge.deliver(again.args.onEvent as string, { event: "Started", data: { contentLength: 4 } }));
    act(() => bridge.deliver(again.args.onEvent as string, { event: "Progress", data: { chunkLength: 1 } }));
    expect(percentage()).toBe(25);
    second.resolve(null);
    await screen.findByText("Restarting application...");
  });
});

describe("UpdateDialog closing", () => {
  it.each([
    ["Escape", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
    ["the close button", async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Close" }))],
    ["Later", async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Later" }))],
    ["a press outside", async (user: ReturnType<typeof userEvent.setup>) => user.click(document.body)],
  ])("dismisses in idle with %s", async (_, close) => {
    const { onClose, user } = setup();
    await close(user);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("cannot be closed while busy, and closes again after a failure", async () => {
    const { bridge, download, onClose, user } = setup();
    const send = await startInstall(bridge, user);
    const busyChecks = async () => {
      expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
      expect(screen.queryByRole("button", { name: "Later" })).toBeNull();
      expect(screen.getByRole("button", { name: "Installing update..." })).toBeDisabled();
      await user.keyboard("{Escape}");
      await user.click(document.body);
      expect(onClose).not.toHaveBeenCalled();
      expect(screen.getByRole("dialog")).toBeInTheDocument();
    };
    await busyChecks(); // downloading
    send({ event: "Finished" });
    await busyChecks(); // installing
    download.reject("install failed");
    await screen.findByRole("alert");
    // In the error status: the footer's Close and the corner close button both dismiss.
    expect(screen.getAllByRole("button", { name: "Close" })).toHaveLength(2);
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stays open while restarting", async () => {
    const { bridge, download, onClose, user } = setup();
    bridge.hold("relaunch_app");
    await startInstall(bridge, user);
    download.resolve(null);
    await screen.findByText("Restarting application...");
    await user.keyboard("{Escape}");
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
  });
});
