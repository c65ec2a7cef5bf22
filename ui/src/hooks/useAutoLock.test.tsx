// The inactivity lock with fake timers: the period, the throttle, arming and re-arming, and the
// wall clock. A sleep is the system time moving on while no timer runs.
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
const sleep = (ms: number) => vi.setSystemTime(Date.now() + ms);
const wakeEvents: [string, () => void][] = [
  ["visibilitychange", () => document.dispatchEvent(new Event("visibilitychange"))],
  ["focus", () => window.dispatchEvent(new FocusEvent("focus"))],
  ["pageshow", () => window.dispatchEvent(new Event("pageshow"))],
];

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

describe("useAutoLock and the wall clock", () => {
  it("a sleep longer than the period locks within 2 s of the wake, once, with nothing left running", () => {
    const onLock = vi.fn();
    mount({ enabled: true, minutes: 1, onLock });
    advance(10_000);
    sleep(10 * 60_000);
    expect(onLock).not.toHaveBeenCalled();
    advance(2_000);
    expect(onLock).toHaveBeenCalledTimes(1);
    advance(120_000);
    expect(onLock).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("activity as the first thing after such a wake locks instead of restarting, once however many events", () => {
    const onLock = vi.fn();
    mount({ enabled: true, minutes: 1, onLock });
    advance(10_000);
    sleep(10 * 60_000);
    move();
    expect(onLock).toHaveBeenCalledTimes(1);
    act(() => window.dispatchEvent(new KeyboardEvent("keydown")));
    advance(1_500);
    move();
    advance(120_000);
    expect(onLock).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each(wakeEvents)("a %s after such a sleep locks at once", (_name, dispatch) => {
    const onLock = vi.fn();
    mount({ enabled: true, minutes: 5, onLock });
    advance(1_000);
    sleep(6 * 60_000);
    act(dispatch);
    expect(onLock).toHaveBeenCalledTimes(1);
  });

  it("a sleep shorter than what is left locks nothing; the lock comes at the period's end by the wall clock", () => {
    const onLock = vi.fn();
    mount({ enabled: true, minutes: 1, onLock });
    advance(10_000);
    sleep(20_000);
    act(() => wakeEvents.forEach(([, dispatch]) => dispatch()));
    advance(29_999);
    expect(onLock).not.toHaveBeenCalled();
    advance(1);
    expect(onLock).toHaveBeenCalledTimes(1);
  });

  it("a clock set back by an hour locks at the timer's time, and activity still restarts the period", () => {
    const onLock = vi.fn();
    const first = mount({ enabled: true, minutes: 1, onLock });
    advance(10_000);
    sleep(-60 * 60_000);
    advance(49_999);
    expect(onLock).not.toHaveBeenCalled();
    advance(1);
    expect(onLock).toHaveBeenCalledTimes(1);
    first.unmount();

    const again = vi.fn();
    mount({ enabled: true, minutes: 1, onLock: again });
    move();
    advance(30_000);
    sleep(-60 * 60_000);
    move();
    advance(59_999);
    expect(again).not.toHaveBeenCalled();
    advance(1);
    expect(again).toHaveBeenCalledTimes(1);
  });

  it("hiding the window neither locks nor restarts the period", () => {
    const onLock = vi.fn();
    mount({ enabled: true, minutes: 1, onLock });
    advance(30_000);
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    act(() => document.dispatchEvent(new Event("visibilitychange")));
    expect(onLock).not.toHaveBeenCalled();
    advance(29_999);
    expect(onLock).not.toHaveBeenCalled();
    advance(1);
    expect(onLock).toHaveBeenCalledTimes(1);
  });

  it.each([
    { state: "disarmed", enabled: false, minutes: 1 },
    { state: "armed with 0 minutes", enabled: true, minutes: 0 },
  ])("$state: no check runs, and neither a sleep, a wake nor activity locks", ({ enabled, minutes }) => {
    const onLock = vi.fn();
    mount({ enabled, minutes, onLock });
    expect(vi.getTimerCount()).toBe(0);
    sleep(60 * 60_000);
    act(() => wakeEvents.forEach(([, dispatch]) => dispatch()));
    move();
    advance(10 * 60_000);
    expect(onLock).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("turning auto-lock off stops the check and detaches the wake listeners", () => {
    const removeWindow = vi.spyOn(window, "removeEventListener");
    const removeDocument = vi.spyOn(document, "removeEventListener");
    const onLock = vi.fn();
    const hook = mount({ enabled: true, minutes: 1, onLock });
    advance(5_000);
    hook.rerender({ enabled: false, minutes: 1, onLock });
    expect(vi.getTimerCount()).toBe(0);
    expect(removeWindow.mock.calls.map(([name]) => name)).toEqual(expect.arrayContaining(["focus", "pageshow"]));
    expect(removeDocument.mock.calls.map(([name]) => name)).toContain("visibilitychange");
    sleep(60 * 60_000);
    act(() => wakeEvents.forEach(([, dispatch]) => dispatch()));
    advance(60_000);
    expect(onLock).not.toHaveBeenCalled();
  });
});
