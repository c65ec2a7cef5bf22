// The texts every row and cell of the table shows, looked up once per language.
import type { TFunction } from "i18next";
import { fixedTexts } from "../../i18n/fixedTexts";

export interface CellTexts {
  cellHint: string;
  editLabel: string;
  copied: string;
  error: string;
  moveUp: string;
  moveDown: string;
  deleteRow: string;
}

export function cellTexts(t: TFunction): CellTexts {
  return {
    cellHint: `${t("table.clickToCopy")}${fixedTexts.tooltipJoiner}${t("table.doubleClickToEdit")}`,
    editLabel: t("table.doubleClickToEdit"),
    copied: t("common.copied"),
    error: t("common.error"),
    moveUp: t("table.moveUp"),
    moveDown: t("table.moveDown"),
    deleteRow: t("table.deleteRow"),
  };
}
