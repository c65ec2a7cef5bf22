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

// A file of the given size without its bytes: only its size is looked at before a read.
export function fileOfSize(size: number, name: string): File {
  const file = new File(["x"], name);
  Object.defineProperty(file, "size", { value: size });
  return file;
}

interface ControlledRead {
  file: File;
  reader: ControlledReader;
}

class ControlledReader {
  readyState = 0;
  result: string | null = null;
  aborted = false;
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  static reads: ControlledRead[] = [];

  readAsText(file: File) {
    this.readyState = 1;
    ControlledReader.reads.push({ file, reader: this });
  }

  // Like a read that had already ended when it was stopped: the test may still end it.
  abort() {
    this.aborted = true;
  }
}

// Puts the page's file reads in the test's hands: each ends only when the test says so, in
// whatever order, with the file's text or a failure.
export function controlFileReads() {
  ControlledReader.reads = [];
  vi.stubGlobal("FileReader", ControlledReader);
  const readOf = (name: string) => {
    const read = ControlledReader.reads.find(({ file }) => file.name === name);
    if (!read) {
      throw new Error(`no read of ${name}`);
    }
    return read;
  };
  return {
    started: () => ControlledReader.reads.map(({ file }) => file.name),
    aborted: () => ControlledReader.reads.filter(({ reader }) => reader.aborted).map(({ file }) => file.name),
    async load(name: string) {
      const { file, reader } = readOf(name);
      const text = await file.text();
      act(() => {
        reader.readyState = 2;
        reader.result = text;
        reader.onload?.();
      });
    },
    fail(name: string) {
      const { reader } = readOf(name);
      act(() => {
        reader.readyState = 2;
        reader.onerror?.();
      });
    },
  };
}
