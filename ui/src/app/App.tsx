// The root of the page: holds the state the screens share, chooses the view and runs
// the start, unlocked, lock and save sequences.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Toaster } from "../components/ui/toaster";
import { TooltipProvider } from "../components/ui/tooltip";
import { ExportDialog } from "../features/backup/ExportDialog";
import { ImportDialog } from "../features/backup/ImportDialog";
import { LockScreen } from "../features/lock/LockScreen";
import { SettingsDialog } from "../features/settings/SettingsDialog";
import { SetupScreen } from "../features/setup/SetupScreen";
import { AppHeader } from "../features/sidebar/AppHeader";
import { GroupSidebar } from "../features/sidebar/GroupSidebar";
import { TableEditor } from "../features/table/TableEditor";
import { UpdateDialog } from "../features/updater/UpdateDialog";
import { useUpdater } from "../features/updater/useUpdater";
import { useAutoLock } from "../hooks/useAutoLock";
import { consolePrefixes, fixedTexts } from "../i18n/fixedTexts";
import { switchLanguage } from "../i18n";
import { errorMessage } from "../lib/errorMessage";
import { nativeApi } from "../lib/nativeApi";
import { sessionInvalidText } from "../lib/sessionTexts";
import { defaultSettings, type AppSettings, type Group } from "../lib/types";
import {
  deleteGroup,
  makeGroup,
  renameGroup,
  replaceGroup,
  selectionAfterDelete,
  selectionAfterRead,
  shownGroup,
} from "./groupList";

// An input that loses the focus commits what it holds (a cell edit saves its text).
function commitFocusedEdit(): void {
  const focused = document.activeElement;
  if (focused instanceof HTMLElement && focused !== document.body) {
    focused.blur();
  }
}

export function App() {
  const { t } = useTranslation();
  const [passwordSet, setPasswordSet] = useState<boolean | null>(null);
  const [unlocked, setUnlocked] = useState(false);
  const [groups, setGroupsState] = useState<Group[]>([]);
  // A list never read from the vault must never be saved over it.
  const [groupsRead, setGroupsRead] = useState(false);
  const [selectedGroupId, setSelectedGroupId] = useState("");
  const [settings, setSettings] = useState<AppSettings>(defaultSettings);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [exportOpen, setExportOpen] = useState(false);
  const [importOpen, setImportOpen] = useState(false);
  const { update, dismiss } = useUpdater();

  // The operations compute from the list currently shown, even between renders.
  const groupsRef = useRef<Group[]>([]);
  const groupsReadRef = useRef(false);
  // Bumped by every lock, so a read that answers after the lock is dropped.
  const sessionRef = useRef(0);
  const started = useRef(false);
  // The newest save, settled either way: a lock waits for the one that its commit started.
  const lastSaveRef = useRef<Promise<void> | null>(null);

  const setGroups = useCallback((next: Group[]) => {
    groupsRef.current = next;
    setGroupsState(next);
  }, []);

  const markRead = useCallback((read: boolean) => {
    groupsReadRef.current = read;
    setGroupsRead(read);
  }, []);

  useEffect(() => {
    if (started.current) {
      return;
    }
    started.current = true;
    void (async () => {
      try {
        setPasswordSet(await nativeApi.isMasterPasswordSet());
        const loaded = await nativeApi.getSettings();
        setSettings(loaded);
        if (typeof loaded.language === "string" && loaded.language !== "") {
          await switchLanguage(loaded.language);
        }
      } catch (error) {
        console.error(consolePrefixes.startFailed, error);
        toast.error(errorMessage(error));
      }
    })();
  }, []);

  const runUnlocked = useCallback(async () => {
    setUnlocked(true);
    const session = sessionRef.current;
    try {
      const read = await nativeApi.getGroups();
      if (session !== sessionRef.current) {
        return;
      }
      setGroups(read);
      markRead(true);
      setSelectedGroupId((selected) => selectionAfterRead(read, selected));
    } catch (error) {
      console.error(consolePrefixes.groupsReadFailed, error);
      toast.error(errorMessage(error));
    }
  }, [markRead, setGroups]);

  const runLock = useCallback(async () => {
    // An edit still open is committed as its blur would, and saved while the session is there.
    const savedBefore = lastSaveRef.current;
    commitFocusedEdit();
    const committed = lastSaveRef.current !== savedBefore ? lastSaveRef.current : null;
    sessionRef.current += 1;
    if (committed) {
      await committed;
    }
    try {
      await nativeApi.lockApp();
    } catch (error) {
      console.error(consolePrefixes.lockFailed, error);
    }
    setGroups([]);
    markRead(false);
    setUnlocked(false);
  }, [markRead, setGroups]);

  const save = useCallback(
    (next: Group[]): boolean => {
      if (!groupsReadRef.current) {
        return false;
      }
      setGroups(next);
      const session = sessionRef.current;
      lastSaveRef.current = nativeApi.saveGroups(next).catch((error: unknown) => {
        const text = errorMessage(error);
        toast.error(text);
        // Another window on the same vault wrote it since this one read it, and the native side
        // ended the session rather than write over that: show the lock screen, as after a lock.
        if (text === sessionInvalidText && session === sessionRef.current) {
          void runLock();
        }
      });
      return true;
    },
    [runLock, setGroups],
  );

  const onAddGroup = useCallback(
    (name: string) => {
      const group = makeGroup(name, t("table.defaultColumnTitle"), t("table.defaultColumnContent"));
      if (save([...groupsRef.current, group])) {
        setSelectedGroupId(group.id);
      }
    },
    [save, t],
  );

  const onRenameGroup = useCallback(
    (id: string, name: string) => {
      save(renameGroup(groupsRef.current, id, name));
    },
    [save],
  );

  const onDeleteGroup = useCallback(
    (id: string) => {
      const remaining = deleteGroup(groupsRef.current, id);
      if (save(remaining)) {
        setSelectedGroupId((selected) => selectionAfterDelete(remaining, id, selected));
      }
    },
    [save],
  );

  const onUpdateGroup = useCallback(
    (group: Group) => {
      save(replaceGroup(groupsRef.current, group));
    },
    [save],
  );

  const onImportSuccess = useCallback(
    (restored: Group[]) => {
      setGroups(restored);
      markRead(true);
      if (restored.length > 0) {
        setSelectedGroupId(restored[0].id);
      }
    },
    [markRead, setGroups],
  );

  const onSetupSuccess = useCallback(() => {
    setPasswordSet(true);
    void runUnlocked();
  }, [runUnlocked]);

  const onLock = useCallback(() => {
    void runLock();
  }, [runLock]);

  useAutoLock(unlocked && settings.auto_lock_enabled, settings.auto_lock_time, onLock);

  // One toaster for the page's whole life, kept at the same place in the tree so a
  // change of view neither drops the toasts showing nor those raised just before it.
  return (
    <TooltipProvider>
      <Toaster />
      {renderView()}
    </TooltipProvider>
  );

  function renderView() {
    if (passwordSet === null) {
      return (
        <div
          data-testid="app-loading"
          className="flex min-h-screen items-center justify-center bg-background text-sm text-muted-foreground"
        >
          {t("common.loading")}
        </div>
      );
    }

    const updateDialog = <UpdateDialog open={update !== null} update={update} onClose={dismiss} />;

    if (!passwordSet) {
      return (
        <>
          <SetupScreen open onSuccess={onSetupSuccess} />
          {updateDialog}
        </>
      );
    }

    if (!unlocked) {
      return (
        <>
          <LockScreen onUnlock={() => void runUnlocked()} />
          {updateDialog}
        </>
      );
    }

    const group = shownGroup(groups, selectedGroupId);
    return (
      <div data-testid="app-root" className="flex min-h-screen flex-col bg-background text-foreground">
        <AppHeader
          onLock={onLock}
          onOpenSettings={() => setSettingsOpen(true)}
          onOpenExport={() => setExportOpen(true)}
          onOpenImport={() => setImportOpen(true)}
        />
        <div className="flex flex-1 overflow-hidden">
          <GroupSidebar
            groups={groups}
            selectedGroupId={selectedGroupId}
            onSelectGroup={setSelectedGroupId}
            onAddGroup={onAddGroup}
            onRenameGroup={onRenameGroup}
            onDeleteGroup={onDeleteGroup}
            readOnly={!groupsRead}
          />
          {group ? (
            <TableEditor key={group.id} group={group} onUpdateGroup={onUpdateGroup} readOnly={!groupsRead} />
          ) : (
            <div className="flex flex-1 items-center justify-center text-sm text-muted-foreground">
              {fixedTexts.noGroupSelected}
            </div>
          )}
        </div>
        <SettingsDialog
          open={settingsOpen}
          onOpenChange={setSettingsOpen}
          settings={settings}
          onSettingsChange={setSettings}
        />
        <ExportDialog open={exportOpen} onOpenChange={setExportOpen} />
        <ImportDialog
          open={importOpen}
          onOpenChange={setImportOpen}
          onImportSuccess={onImportSuccess}
          onSessionLost={onLock}
        />
        {updateDialog}
      </div>
    );
  }
}
