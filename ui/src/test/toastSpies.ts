// Toasts caught instead of shown, so that a test reads what the page said.
import { toast } from "sonner";
import { vi, type MockInstance } from "vitest";

export interface ToastSpies {
  errors: MockInstance<typeof toast.error>;
  successes: MockInstance<typeof toast.success>;
}

export function spyOnToasts(): ToastSpies {
  return {
    errors: vi.spyOn(toast, "error").mockImplementation(() => ""),
    successes: vi.spyOn(toast, "success").mockImplementation(() => ""),
  };
}
