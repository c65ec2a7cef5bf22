// The bar across the top of the main view: the product's mark and the export, import,
// settings and lock buttons.
import { DownloadIcon, LockIcon, SettingsIcon, UploadIcon, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "../../components/ui/tooltip";
import { fixedTexts } from "../../i18n/fixedTexts";
import { mergeClasses } from "../../lib/mergeClasses";

export const headerTooltipDelayMs = 300;

export interface AppHeaderProps {
  onLock: () => void;
  onOpenSettings: () => void;
  onOpenExport: () => void;
  onOpenImport: () => void;
}

function HeaderButton({
  icon: Icon,
  label,
  onClick,
  className,
}: {
  icon: LucideIcon;
  label: string;
  onClick: () => void;
  className?: string;
}) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button variant="ghost" size="icon-sm" aria-label={label} onClick={onClick} className={className}>
          <Icon className="size-4" aria-hidden="true" />
        </Button>
      </TooltipTrigger>
      <TooltipContent>{label}</TooltipContent>
    </Tooltip>
  );
}

export function AppHeader({ onLock, onOpenSettings, onOpenExport, onOpenImport }: AppHeaderProps) {
  const { t } = useTranslation();
  return (
    <TooltipProvider delayDuration={headerTooltipDelayMs}>
      <header className="flex h-14 shrink-0 items-center justify-between border-b bg-card/60 px-4 backdrop-blur select-none">
        <div className="flex items-center gap-2">
          <img
            src="/icon.svg"
            alt={fixedTexts.productName}
            className="pointer-events-none size-7 rounded-lg shadow-sm"
            draggable={false}
          />
          <span className="text-base font-semibold tracking-tight">{fixedTexts.productName}</span>
        </div>
        <div className="flex items-center gap-1">
          <HeaderButton icon={DownloadIcon} label={t("common.export")} onClick={onOpenExport} />
          <HeaderButton icon={UploadIcon} label={t("common.import")} onClick={onOpenImport} />
          <HeaderButton icon={SettingsIcon} label={t("common.settings")} onClick={onOpenSettings} />
          <div className="mx-1 h-4 w-px bg-border" aria-hidden="true" />
          <HeaderButton
            icon={LockIcon}
            label={t("common.lock")}
            onClick={onLock}
            className={mergeClasses("text-muted-foreground hover:text-foreground")}
          />
        </div>
      </header>
    </TooltipProvider>
  );
}
