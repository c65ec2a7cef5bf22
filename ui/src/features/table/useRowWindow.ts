// Draws only the rows near the visible part of a long table, so a group of thousands of
// rows stays quick to draw and to search. Short tables are drawn whole.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

export const windowThreshold = 60;
export const overscanRows = 4;
// 2rem cell + 0.75rem padding on both sides + 1px border, at the default font size.
export const estimatedRowHeight = 57;

export interface RowWindow {
  start: number;
  end: number;
  spaceBefore: number;
  spaceAfter: number;
}

export function rowWindow(count: number, scrollTop: number, viewportHeight: number, rowHeight: number): RowWindow {
  if (count <= windowThreshold) {
    return { start: 0, end: count, spaceBefore: 0, spaceAfter: 0 };
  }
  const start = Math.min(count, Math.max(0, Math.floor(scrollTop / rowHeight) - overscanRows));
  const end = Math.min(count, Math.max(start, Math.ceil((scrollTop + viewportHeight) / rowHeight) + overscanRows));
  return { start, end, spaceBefore: start * rowHeight, spaceAfter: (count - end) * rowHeight };
}

export function useRowWindow(count: number, scroller: RefObject<HTMLElement | null>) {
  const [scrollTop, setScrollTop] = useState(0);
  const [viewportHeight, setViewportHeight] = useState(() => window.innerHeight);
  const [rowHeight, setRowHeight] = useState(estimatedRowHeight);
  const firstRow = useRef<HTMLTableRowElement | null>(null);

  useEffect(() => {
    const element = scroller.current;
    if (!element) {
      return;
    }
    let frame = 0;
    const onScroll = () => {
      if (frame !== 0) {
        return;
      }
      frame = requestAnimationFrame(() => {
        frame = 0;
        setScrollTop(element.scrollTop);
      });
    };
    // The first guess, the window's height, is taller than the table's own viewport, so it
    // already draws every visible row: only a taller viewport draws again. Shrinking the
    // guess would only drop a few rows below the fold, at the cost of a second render (and,
    // from the observer, of one inside the first frame) right when the table first shows.
    const measure = () => {
      const height = element.clientHeight;
      if (height > 0) {
        setViewportHeight((drawnFor) => Math.max(drawnFor, height));
      }
    };
    measure();
    element.addEventListener("scroll", onScroll, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", onScroll);
      observer?.disconnect();
      if (frame !== 0) {
        cancelAnimationFrame(frame);
      }
    };
  }, [scroller]);

  // The real row height replaces the estimate once, when the first row has been drawn;
  // reading it after every change would force a layout of the table each time.
  const measured = useRef(false);
  useLayoutEffect(() => {
    if (measured.current) {
      return;
    }
    const height = firstRow.current?.offsetHeight ?? 0;
    if (height > 0) {
      measured.current = true;
      setRowHeight(height);
    }
  });

  const measureRow = useCallback((row: HTMLTableRowElement | null) => {
    firstRow.current = row;
  }, []);

  return { ...rowWindow(count, scrollTop, viewportHeight, rowHeight), measureRow };
}
