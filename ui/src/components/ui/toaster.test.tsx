// The toaster's settings as the page shows them: top right, light, rich colours, 356 px.
import { act, render, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { describe, expect, it } from "vitest";
import { Toaster } from "./toaster";

describe("Toaster", () => {
  it("shows toasts at the top right in the light look with rich colours and the page's measures", async () => {
    render(<Toaster />);
    act(() => {
      toast.error("first");
      toast.success("second");
    });
    await waitFor(() => expect(document.querySelectorAll("[data-sonner-toast]")).toHaveLength(2));
    const list = document.querySelector("[data-sonner-toaster]") as HTMLElement;
    expect(list.dataset.sonnerTheme).toBe("light");
    expect([list.dataset.yPosition, list.dataset.xPosition]).toEqual(["top", "right"]);
    expect(list.style.getPropertyValue("--width")).toBe("356px");
    expect(list.style.getPropertyValue("--gap")).toBe("14px");
    expect(list.style.getPropertyValue("--offset-top")).toBe("24px");
    expect(list.style.getPropertyValue("--offset-right")).toBe("24px");
    const toasts = Array.from(document.querySelectorAll<HTMLElement>("[data-sonner-toast]"));
    expect(toasts.map((t) => [t.dataset.type, t.dataset.richColors])).toEqual([
      ["success", "true"],
      ["error", "true"],
    ]);
    expect(document.querySelector("[data-close-button]")).toBeNull();
    expect(list.closest("section")?.getAttribute("aria-label")).toContain("alt+T");
  });
});
