// Whether a click belongs to a run of presses that began on this element. The runtime counts a
// quick second or third press as part of the first even when the first landed elsewhere (on a
// button whose screen or dialog closed under the pointer), and that press is not the owner's
// press on a cell.
import { useCallback, useRef } from "react";

let runsBegun = 0;

// Counted in the capture phase, before any element's own handler sees the same press.
if (typeof document !== "undefined") {
  document.addEventListener(
    "mousedown",
    (event) => {
      if (event.detail <= 1) {
        runsBegun += 1;
      }
    },
    true,
  );
}

export interface PressRun {
  // For the element's onMouseDown.
  notePress: (event: { detail: number }) => void;
  // A second or later press or click of a run whose first press was on this element.
  continuesOwnRun: (event: { detail: number }) => boolean;
  // A click of a run whose first press was on this element, or one without any press (as
  // from the keyboard).
  beganHere: (event: { detail: number }) => boolean;
}

export function usePressRun(): PressRun {
  const runOfFirstPress = useRef(-1);
  const notePress = useCallback((event: { detail: number }) => {
    if (event.detail <= 1) {
      runOfFirstPress.current = runsBegun;
    }
  }, []);
  const continuesOwnRun = useCallback(
    (event: { detail: number }) => event.detail > 1 && runOfFirstPress.current === runsBegun,
    [],
  );
  const beganHere = useCallback(
    (event: { detail: number }) => event.detail <= 0 || runOfFirstPress.current === runsBegun,
    [],
  );
  return { notePress, continuesOwnRun, beganHere };
}
