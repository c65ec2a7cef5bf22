// Locks the vault after a period without pointer, key, scroll or touch activity.
import { useEffect, useRef } from "react";

const activityEvents = ["mousedown", "mousemove", "keydown", "scroll", "touchstart"] as const;
// Moments after which the machine may have slept: they look at the wall clock, and are no activity.
const wakeEvents = ["focus", "pageshow"] as const;
export const activityThrottleMs = 1000;
// Window timers stand still while the machine sleeps; the wall clock does not. While armed, the
// wall clock is read this often, so a vault whose period ran out during a sleep locks at the wake;
// each check wakes the web process, so no more often than that.
export const wallClockCheckMs = 2000;
// The longest delay a window timer holds; longer periods are covered in steps.
export const maxTimerDelayMs = 2_147_483_647;

export function useAutoLock(enabled: boolean, timeoutMinutes: number, onLock: () => void): void {
  const latestOnLock = useRef(onLock);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastRestart = useRef(0);

  useEffect(() => {
    latestOnLock.current = onLock;
  }, [onLock]);

  useEffect(() => {
    const cancel = () => {
      if (timer.current !== null) {
        clearTimeout(timer.current);
        timer.current = null;
      }
    };

    if (!enabled) {
      cancel();
      return;
    }

    const periodMs = timeoutMinutes * 60 * 1000;
    const locks = periodMs > 0;
    // The wall-clock time of the last accepted activity, or of the arming.
    let activeSince = Date.now();
    // What is left of the period by the window timer, which counts only time awake.
    let timerLeftMs = periodMs;
    // A period longer than a window timer holds comes only from a hand-edited settings file; it is
    // checked at the timer's steps, on activity and on the wake events only.
    const checkEveryMs = periodMs > maxTimerDelayMs ? maxTimerDelayMs : wallClockCheckMs;
    // Set once this arming has locked: the lock sequence is under way, and nothing repeats it.
    let locked = false;

    const lock = () => {
      cancel();
      if (locked) {
        return;
      }
      locked = true;
      latestOnLock.current();
    };

    // A clock set back gives a negative time, which never locks: the window timer still does.
    const wallClockPassed = (now: number) => now - activeSince >= periodMs;

    // One pending timer at a time: the next wall-clock check, or the end of the period when that
    // comes first.
    const schedule = () => {
      const wallLeftMs = periodMs - (Date.now() - activeSince);
      if (timerLeftMs <= 0 || wallLeftMs <= 0) {
        lock();
        return;
      }
      const delay = Math.min(checkEveryMs, timerLeftMs, wallLeftMs);
      timer.current = setTimeout(() => {
        timer.current = null;
        timerLeftMs -= delay;
        schedule();
      }, delay);
    };

    const restart = () => {
      cancel();
      if (!locks) {
        return;
      }
      activeSince = Date.now();
      timerLeftMs = periodMs;
      locked = false;
      schedule();
    };

    const onActivity = () => {
      const now = Date.now();
      if (locks && wallClockPassed(now)) {
        lock();
        return;
      }
      const sinceRestart = now - lastRestart.current;
      if (sinceRestart >= 0 && sinceRestart < activityThrottleMs) {
        return;
      }
      lastRestart.current = now;
      restart();
    };

    const onWake = () => {
      if (locks && wallClockPassed(Date.now())) {
        lock();
      }
    };

    for (const name of activityEvents) {
      window.addEventListener(name, onActivity, { passive: true });
    }
    for (const name of wakeEvents) {
      window.addEventListener(name, onWake, { passive: true });
    }
    document.addEventListener("visibilitychange", onWake, { passive: true });
    restart();

    return () => {
      cancel();
      for (const name of activityEvents) {
        window.removeEventListener(name, onActivity);
      }
      for (const name of wakeEvents) {
        window.removeEventListener(name, onWake);
      }
      document.removeEventListener("visibilitychange", onWake);
    };
  }, [enabled, timeoutMinutes]);
}
