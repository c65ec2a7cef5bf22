// Helpers for tests that choose a backup file: wait for the page's file read to finish.
import { act } from "@testing-library/react";
import type userEvent from "@testing-library/user-event";
import { vi } from "vitest";

export const fileInput = () => document.querySelector<HTMLInputElement>('input[type="file"]')!;
export const backupFile = (text: string, name = "vault.pavix") => new File([text], name);

// Resolves once the next file read has finished and its text was stored.
function nextRead(): Promise<void> {
  const original = FileReader.prototype.readAsText;
  return new Promise((resolve) => {
    const spy = vi.spyOn(FileReader.prototype, "readAsText").mockImplementation(function (this: FileReader, blob, encoding) {
      spy.mockRestore();
      this.addEventListener("loadend", () => setTimeout(resolve));
      original.call(this, blob, encoding);
    });
  });
}

export async function chooseFile(user: ReturnType<typeof userEvent.setup>, file: File) {
  const read = nextRead();
  await user.upload(fileInput(), file);
  await act(() => read);
}
