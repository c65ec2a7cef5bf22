// Texts that are the same in every language and so live outside the translation tables.

export const fixedTexts = {
  productName: "Pavix",
  dialogCloseLabel: "Close",
  noGroupSelected: "グループを選択してください",
  rowNumberHeader: "#",
  recordCount: (rows: number) => `(${rows} records)`,
  tooltipJoiner: " / ",
  maskedCell: "••••••••",
  emptyCell: "―",
  passwordColumnHint: "値を伏せ字表示にし、クリックでコピー可能にします",
  setupSeparator: "または",
  chosenFile: (fileName: string) => `選択中: ${fileName}`,
} as const;

export const consolePrefixes = {
  startFailed: "初期化エラー:",
  groupsReadFailed: "グループ取得失敗:",
  lockFailed: "ロック処理エラー:",
  updateCheckSkipped: "Update check skipped:",
} as const;
