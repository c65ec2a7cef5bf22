// The toaster: rich colours at the top right, light in both themes, at most three visible.
import { Toaster as SonnerToaster } from "sonner";

export function Toaster() {
  return (
    <SonnerToaster
      theme="light"
      richColors
      position="top-right"
      visibleToasts={3}
      duration={4000}
      offset={24}
      gap={14}
      closeButton={false}
      hotkey={["altKey", "KeyT"]}
    />
  );
}
