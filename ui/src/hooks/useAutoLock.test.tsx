// The inactivity lock with fake timers: the period, the throttle, arming and re-arming.
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { maxTimerDelayMs, useAutoLock } from "./useAutoLock";

interface Props {
  enabled: boolean;
  minutes: number;
  onLock: () => void;
}

function mount(initial: Props) {
  return renderHook((p: Props) => useAutoLock(p.enabled, p.minutes, p.onLock), { initialProps: initial });
}

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const move = () => act(() => window.dispatchEvent(new MouseEvent("mousemove")));

beforeEach(() => {
  vi.useFakeTimers();
  // The last restart starts at 0, so the first activity of a page life always counts.
  vi.setSystemTime(1_700_000_000_000);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("useAutoLock", () => {
  it("locks 300,000 ms after arming with 5 minutes and no activity, once", () => {
    const onLock = vi.fn();
    mount({ enabled: true, minutes: 5, onLock });
    advance(299_999);
    expect(onLock).not.toHaveBeenCalled();
    advance(1);
    expect(onLock).toHaveBeenCalledTimes(1);
    advance(600_000);
    expect(onLock).toHaveBeenCalledTimes(1);
  });

  it.each(["mousedown", "mousemove", "keydown", "scroll", "touchstart"])(
    "a %s on the window restarts the full period",
    (name) => {
      const onLock = vi.fn();
      mount({ enabled: true, minutes: 1, onLock });
      advance(50_000);
      act(() => window.dispatchEvent(new Event(name)));
      advance(59_999);
      expect(onLock).not.toHaveBeenCalled();
      advance(1);
      expect(onLock).toHaveBeenCalledTimes(1);
    },
  );

  it("listens passively and restarts at most once per 1,000 ms", () => {
    const add = vi.spyOn(window, "addEventListener");
    const onLock = vi.fn();
    mount({ enabled: true, minutes: 1, onLock });
    const activity = add.mock.calls.filter(([name]) =>
      ["mousedown", "mousemove", "keydown", "scroll", "touchstart"].includes(String(name)),
    );
    expect(activity.map(([name, , options]) => [name, options])).toEqual(
      ["mousedown", "mousemove", "keydown", "scroll", "touchstart"].map((name) => [name, { passive: true }]),
    );

    // Activity every 0.5 s from t = 0: the events at 0 and 1.0 s restart the timer,
    // those at 0.5 and 1.5 s are ignored, so the lock falls at 61.0 s.
    move();
    advance(500);
    move();
    advance(500);
    move();
    advance(500);
    move();
    advance(59_499);
    expect(onLock).not.toHaveBeenCalled();
    advance(1);
    expect(onLock).toHaveBeenCalledTimes(1);
  });

  it.each([0, -3])("never locks with %s minutes although it listens", (minutes) => {
    const add = vi.spyOn(window, "addEventListener");
    const onLock = vi.fn();
    mount({ enabled: true, minutes, onLock });
    move();
    advance(10 * 60_000);
    expect(onLock).not.toHaveBeenCalled();
    expect(add.mock.calls.some(([name]) => name === "keydown")).toBe(true);
  });

  it("turning off cancels the timer and drops the listeners; turning on starts a full period", () => {
    const remove = vi.spyOn(window, "removeEventListener");
    const onLock = vi.fn();
    const hook = mount({ enabled: true, minutes: 1, onLock });
    advance(40_000);
    hook.rerender({ enabled: false, minutes: 1, onLock });
    expect(remove.mock.calls.map(([name]) => name)).toEqual(
      expect.arrayContaining(["mousedown", "mousemove", "keydown", "scroll", "touchstart"]),
    );
    advance(120_000);
    expect(onLock).not.toHaveBeenCalled();
    hook.rerender({ enabled: true, minutes: 1, onLock });
    advance(59_999);
    expect(onLock).not.toHaveBeenCalled();
    advance(1);
    expect(onLock).toHaveBeenCalledTimes(1);
  });

  it("re-arms only when the minutes or the on/off state really change, and calls the newest onLock", () => {
    const first = vi.fn();
    const newest = vi.fn();
    const hook = mount({ enabled: true, minutes: 2, onLock: first });
    advance(100_000);
    // Same values with a new onLock: no fresh period.
    hook.rerender({ enabled: true, minutes: 2, onLock: newest });
    advance(20_000);
    expect(newest).toHaveBeenCalledTimes(1);
    expect(first).not.toHaveBeenCalled();

    // New minutes: a fresh full period from now.
    hook.rerender({ enabled: true, minutes: 3, onLock: newest });
    advance(179_999);
    expect(newest).toHaveBeenCalledTimes(1);
    advance(1);
    expect(newest).toHaveBeenCalledTimes(2);
  });

  it("a delay beyond what a window timer holds does not fire at once but at its end", () => {
    const onLock = vi.fn();
    const minutes = 40_000; // 2,400,000,000 ms
    mount({ enabled: true, minutes, onLock });
    advance(1_000);
    expect(onLock).not.toHaveBeenCalled();
    advance(maxTimerDelayMs);
    expect(onLock).not.toHaveBeenCalled();
    advance(minutes * 60_000 - maxTimerDelayMs - 1_001);
    expect(onLock).not.toHaveBeenCalled();
    advance(1);
    expect(onLock).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("keeps a single pending timer however often activity restarts it", () => {
    mount({ enabled: true, minutes: 5, onLock: vi.fn() });
    for (let i = 0; i < 5; i += 1) {
      move();
      advance(1_000);
    }
    expect(vi.getTimerCount()).toBe(1);
  });
});
