// Locks the vault after a period without pointer, key, scroll or touch activity.
import { useEffect, useRef } from "react";

const activityEvents = ["mousedown", "mousemove", "keydown", "scroll", "touchstart"] as const;
export const activityThrottleMs = 1000;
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

    const restart = () => {
      cancel();
      if (!enabled || !(timeoutMinutes > 0)) {
        return;
      }
      const schedule = (remaining: number) => {
        if (remaining > maxTimerDelayMs) {
          timer.current = setTimeout(() => schedule(remaining - maxTimerDelayMs), maxTimerDelayMs);
          return;
        }
        timer.current = setTimeout(() => {
          timer.current = null;
          latestOnLock.current();
        }, remaining);
      };
      schedule(timeoutMinutes * 60 * 1000);
    };

    if (!enabled) {
      cancel();
      return;
    }

    const onActivity = () => {
      const now = Date.now();
      if (now - lastRestart.current < activityThrottleMs) {
        return;
      }
      lastRestart.current = now;
      restart();
    };

    for (const name of activityEvents) {
      window.addEventListener(name, onActivity, { passive: true });
    }
    restart();

    return () => {
      cancel();
      for (const name of activityEvents) {
        window.removeEventListener(name, onActivity);
      }
    };
  }, [enabled, timeoutMinutes]);
}
