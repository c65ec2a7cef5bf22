// Joins class lists and lets the later of two conflicting utility classes win.
import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

export function mergeClasses(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
