// The chosen backup file: the name shown and the text stored always belong to one file. Only
// the latest choice counts: a read overtaken by a later choice is dropped, a failed or refused
// choice keeps the earlier file, and a restore waits for the latest read through `latest`.
import { useCallback, useRef, useState, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { bridgeMessageLimit } from "../lib/bridge";

export const backupFileTypes = ".pavix,.wexul,.json";

const mebibyte = 1024 * 1024;
// Room in the message for the command, the password and the envelope around the text.
const messageRoom = mebibyte;
// Read as text, a byte gives at most one character, and quoting turns a character into at most
// six (a control character as \u0000): a file up to this size always goes whole in one message.
export const backupFileSizeLimit = Math.floor((bridgeMessageLimit - messageRoom) / 6 / mebibyte) * mebibyte;

export interface BackupFile {
  // The name of the file being read, else of the file whose text is stored.
  fileName: string;
  content: string;
  reading: boolean;
  choose: (event: ChangeEvent<HTMLInputElement>) => void;
  // The stored text once the latest choice is read; null when a read it waited for failed.
  latest: () => Promise<string | null>;
  clear: () => void;
}

interface StoredFile {
  name: string;
  content: string;
}

interface Reading {
  reader: FileReader;
  ended: Promise<void>;
  // Ends the wait for this read: it ended, or a later choice dropped it.
  release: () => void;
}

const noFile: StoredFile = { name: "", content: "" };

export function useBackupFile(): BackupFile {
  const { t } = useTranslation();
  const [stored, setStored] = useState<StoredFile>(noFile);
  const [readingName, setReadingName] = useState<string | null>(null);
  const storedRef = useRef<StoredFile>(noFile);
  const readingRef = useRef<Reading | null>(null);
  // Counts choices; the stored text belongs to storedChoice.
  const choiceRef = useRef(0);
  const storedChoiceRef = useRef(0);

  const store = useCallback((file: StoredFile, choice: number) => {
    storedRef.current = file;
    storedChoiceRef.current = choice;
    setStored(file);
  }, []);

  const dropReading = useCallback(() => {
    const reading = readingRef.current;
    readingRef.current = null;
    setReadingName(null);
    // Stops reading a file that no longer counts; what it still reports is ignored.
    reading?.reader.abort?.();
    reading?.release();
  }, []);

  const choose = useCallback(
    (event: ChangeEvent<HTMLInputElement>) => {
      const file = event.target.files?.[0];
      if (!file) {
        return;
      }
      const choice = ++choiceRef.current;
      dropReading();
      if (file.size > backupFileSizeLimit) {
        toast.error(t("backup.fileTooLarge", { limit: backupFileSizeLimit / mebibyte }));
        return;
      }
      const reader = new FileReader();
      let release = () => {};
      const ended = new Promise<void>((resolve) => {
        release = resolve;
      });
      const end = (text: string | null) => {
        if (choice === choiceRef.current) {
          readingRef.current = null;
          setReadingName(null);
          if (text === null) {
            toast.error(t("common.error"));
          } else {
            store({ name: file.name, content: text }, choice);
          }
        }
        release();
      };
      reader.onload = () => end(typeof reader.result === "string" ? reader.result : "");
      reader.onerror = () => end(null);
      reader.onabort = () => end(null);
      readingRef.current = { reader, ended, release };
      setReadingName(file.name);
      reader.readAsText(file, "UTF-8");
    },
    [dropReading, store, t],
  );

  const latest = useCallback(async (): Promise<string | null> => {
    let waited = false;
    for (let reading = readingRef.current; reading !== null; reading = readingRef.current) {
      waited = true;
      await reading.ended;
    }
    if (waited && storedChoiceRef.current !== choiceRef.current) {
      return null;
    }
    return storedRef.current.content;
  }, []);

  const clear = useCallback(() => {
    choiceRef.current += 1;
    dropReading();
    store(noFile, choiceRef.current);
  }, [dropReading, store]);

  return {
    fileName: readingName ?? stored.name,
    content: stored.content,
    reading: readingName !== null,
    choose,
    latest,
    clear,
  };
}
