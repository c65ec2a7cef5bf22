// Theme, language and the inactivity lock. Theme and language apply the moment they are
// chosen; all four values are stored only by Save.
import { KeyRoundIcon, SettingsIcon } from "lucide-react";
import { useEffect, useRef, useState, type FocusEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useTheme, type ThemeChoice } from "../../components/theme/ThemeProvider";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input } from "../../components/ui/input";
import { Label } from "../../components/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { Separator } from "../../components/ui/separator";
import { Switch } from "../../components/ui/switch";
import { switchLanguage } from "../../i18n";
import { errorMessage } from "../../lib/errorMessage";
import { nativeApi } from "../../lib/nativeApi";
import type { AppSettings } from "../../lib/types";
import { ChangePasswordDialog } from "./ChangePasswordDialog";
import { maximumMinutes, minimumMinutes, parseMinutes } from "./minutes";

export interface SettingsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  settings: AppSettings;
  onSettingsChange: (settings: AppSettings) => void;
}

const themes: ReadonlyArray<{ value: ThemeChoice; key: string }> = [
  { value: "system", key: "settings.themeSystem" },
  { value: "light", key: "settings.themeLight" },
  { value: "dark", key: "settings.themeDark" },
];

const languages = [
  { value: "ja", key: "settings.languageJa" },
  { value: "en", key: "settings.languageEn" },
] as const;

interface SettingSelectProps {
  id: string;
  label: string;
  value: string;
  options: ReadonlyArray<{ value: string; key: string }>;
  onChange: (value: string) => void;
}

// One labelled choice of the settings: the label on the left, the list on the right.
function SettingSelect({ id, label, value, options, onChange }: SettingSelectProps) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center justify-between gap-4">
      <Label htmlFor={id}>{label}</Label>
      <Select value={value} onValueChange={onChange}>
        <SelectTrigger id={id} className="w-48">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {options.map((option) => (
            <SelectItem key={option.value} value={option.value}>
              {t(option.key)}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}

export function SettingsDialog({ open, onOpenChange, settings, onSettingsChange }: SettingsDialogProps) {
  const { t } = useTranslation();
  const { theme, setTheme } = useTheme();
  const [working, setWorkingState] = useState<AppSettings>(settings);
  const [minutesText, setMinutesText] = useState(String(settings.auto_lock_time));
  const [saving, setSaving] = useState(false);
  const [changePasswordOpen, setChangePasswordOpen] = useState(false);
  // Save reads the copy as last changed, also when a blur changed it in the same event.
  const workingRef = useRef(settings);
  const changePasswordButton = useRef<HTMLButtonElement>(null);

  const setWorking = (change: (copy: AppSettings) => AppSettings) => {
    workingRef.current = change(workingRef.current);
    setWorkingState(workingRef.current);
  };

  // Every opening starts from the page's current settings.
  useEffect(() => {
    workingRef.current = settings;
    setWorkingState(settings);
    setMinutesText(String(settings.auto_lock_time));
  }, [settings, open]);

  const chooseTheme = (value: string) => {
    setTheme(value as ThemeChoice);
    setWorking((copy) => ({ ...copy, theme: value }));
  };

  const chooseLanguage = (value: string) => {
    void switchLanguage(value);
    setWorking((copy) => ({ ...copy, language: value }));
  };

  const leaveMinutes = (event: FocusEvent<HTMLInputElement>) => {
    const minutes = parseMinutes(minutesText);
    if (minutes !== null) {
      setWorking((copy) => ({ ...copy, auto_lock_time: minutes }));
    }
    const shown = String(minutes ?? workingRef.current.auto_lock_time);
    setMinutesText(shown);
    // A number field reports "+12" as "12", so the state may not change and React would
    // leave the typed text on screen: the field is rewritten whatever the state.
    event.currentTarget.value = shown;
  };

  const save = async () => {
    const copy = workingRef.current;
    setSaving(true);
    try {
      await nativeApi.saveSettings(copy);
      onSettingsChange(copy);
      toast.success(t("common.success"));
      onOpenChange(false);
    } catch (error) {
      toast.error(errorMessage(error));
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent className="sm:max-w-md" aria-describedby={undefined}>
          <DialogHeader>
            <DialogTitle className="flex items-center gap-2">
              <SettingsIcon className="size-5" aria-hidden="true" />
              {t("settings.title")}
            </DialogTitle>
          </DialogHeader>
          <div className="space-y-4">
            <h3 className="text-sm font-semibold text-muted-foreground">{t("settings.appearance")}</h3>
            <SettingSelect
              id="theme-select"
              label={t("settings.theme")}
              value={theme ?? working.theme}
              options={themes}
              onChange={chooseTheme}
            />
            <SettingSelect
              id="language-select"
              label={t("settings.language")}
              value={working.language}
              options={languages}
              onChange={chooseLanguage}
            />

            <Separator />

            <h3 className="text-sm font-semibold text-muted-foreground">{t("settings.security")}</h3>
            <div className="flex items-center justify-between gap-4">
              <div className="space-y-1">
                <Label htmlFor="auto-lock-switch">{t("settings.autoLock")}</Label>
                <p className="text-sm text-muted-foreground">{t("settings.autoLockDescription")}</p>
              </div>
              <Switch
                id="auto-lock-switch"
                checked={working.auto_lock_enabled}
                onCheckedChange={(checked) => setWorking((copy) => ({ ...copy, auto_lock_enabled: checked }))}
              />
            </div>
            {working.auto_lock_enabled ? (
              <div className="flex items-center justify-between gap-4">
                <Label htmlFor="auto-lock-time">{t("settings.autoLockTime")}</Label>
                <Input
                  id="auto-lock-time"
                  type="number"
                  min={minimumMinutes}
                  max={maximumMinutes}
                  value={minutesText}
                  className="w-24 text-center"
                  onChange={(event) => setMinutesText(event.target.value)}
                  onBlur={leaveMinutes}
                />
              </div>
            ) : null}
            <Button
              ref={changePasswordButton}
              variant="outline"
              className="w-full"
              onClick={() => setChangePasswordOpen(true)}
            >
              <KeyRoundIcon aria-hidden="true" />
              {t("settings.changePassword")}
            </Button>
          </div>
          <DialogFooter>
            <Button variant="outline" disabled={saving} onClick={() => onOpenChange(false)}>
              {t("common.cancel")}
            </Button>
            <Button disabled={saving} onClick={() => void save()}>
              {saving ? t("common.loading") : t("common.save")}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      <ChangePasswordDialog
        open={changePasswordOpen}
        onOpenChange={setChangePasswordOpen}
        returnFocusTo={changePasswordButton}
      />
    </>
  );
}
