// The check once per page life, the quiet failure, and the dismissal that releases the offer.
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../test/fakeBridge";
import type { UpdateOffer } from "./types";
import { useUpdater } from "./useUpdater";

const offer: UpdateOffer = { rid: 7, version: "0.2.0", currentVersion: "0.1.6", body: "", date: "2026-12-01" };
const check = "plugin:updater|check";
const close = "plugin:resources|close";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("useUpdater", () => {
  it("checks once, with an empty argument object, even when remounted in strict mode", async () => {
    const bridge = installFakeBridge({ [check]: () => null });
    const { result, rerender } = renderHook(() => useUpdater(), { reactStrictMode: true });
    rerender();
    await waitFor(() => expect(bridge.callsTo(check)).toEqual([{ cmd: check, args: {} }]));
    await act(async () => {});
    expect(result.current.update).toBeNull();
    expect(bridge.calls).toHaveLength(1);
  });

  it("offers what the check found", async () => {
    installFakeBridge({ [check]: () => offer });
    const { result } = renderHook(() => useUpdater());
    await waitFor(() => expect(result.current.update).toEqual(offer));
  });

  it("writes a failed check to the console at debug level and offers nothing", async () => {
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    installFakeBridge({
      [check]: () => {
        throw "the update server could not be reached";
      },
    });
    const { result } = renderHook(() => useUpdater());
    await waitFor(() =>
      expect(debug).toHaveBeenCalledWith("Update check skipped:", "the update server could not be reached"),
    );
    expect(result.current.update).toBeNull();
    expect(error).not.toHaveBeenCalled();
  });

  it("drops an answer that comes after unmounting", async () => {
    const bridge = installFakeBridge();
    const pending = bridge.hold(check);
    const { result, unmount } = renderHook(() => useUpdater());
    const before = result.current;
    unmount();
    pending.resolve(offer);
    await act(async () => {});
    expect(result.current).toBe(before);
    expect(before.update).toBeNull();
  });

  it.each([
    ["answers", () => null],
    [
      "fails",
      () => {
        throw "unknown resource";
      },
    ],
  ])("dismisses for the page life and releases the offer, whether the release %s", async (_, release) => {
    const bridge = installFakeBridge({ [check]: () => offer, [close]: release });
    const { result, rerender } = renderHook(() => useUpdater());
    await waitFor(() => expect(result.current.update).toEqual(offer));
    act(() => result.current.dismiss());
    expect(result.current.update).toBeNull();
    await waitFor(() => expect(bridge.callsTo(close)).toEqual([{ cmd: close, args: { rid: 7 } }]));
    rerender();
    await act(async () => {});
    expect(result.current.update).toBeNull();
    expect(bridge.callsTo(check)).toHaveLength(1);
  });

  it("releases nothing when dismissed without an offer", async () => {
    const bridge = installFakeBridge({ [check]: () => null, [close]: () => null });
    const { result } = renderHook(() => useUpdater());
    await waitFor(() => expect(bridge.callsTo(check)).toHaveLength(1));
    act(() => result.current.dismiss());
    await act(async () => {});
    expect(bridge.callsTo(close)).toHaveLength(0);
  });
});
