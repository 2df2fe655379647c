; SPDX-License-Identifier: MIT
; The Windows installer: per user, without administrator rights.
; makensis -DVERSION=... -DEXE=... -DICON=... -DOUTFILE=... -DPUBLISHER=... orvanto.nsi
Unicode true
Target amd64-unicode  ; a 64-bit installer: the program is 64-bit, and Wine here runs only 64-bit code
RequestExecutionLevel user
ManifestDPIAware true  ; sharp text on scaled displays
SetCompressor /SOLID lzma

Name "Orvanto"
BrandingText "Orvanto ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Orvanto"
InstallDirRegKey HKCU "Software\Orvanto" "InstallDir"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Orvanto"
VIAddVersionKey "FileDescription" "Orvanto installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvanto.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Orvanto"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanto"

LangString STILL_RUNNING ${LANG_ENGLISH} "Orvanto is running and did not close: one of its menus, boxes or dialogs may be waiting for you. Close it (right-click its icon, then Exit), then press Retry."
LangString NOT_REPLACED ${LANG_ENGLISH} "$INSTDIR\orvanto.exe could not be replaced. Close Orvanto, then run the installer again."
LangString NOT_REMOVED ${LANG_ENGLISH} "$INSTDIR\orvanto.exe could not be removed. Close Orvanto, then run the uninstaller again."

; The running copy publishes its hidden main window and its process id in a section that it
; creates while it holds its mutex: a window of another program with the same class and caption
; is never asked. $3 is the running copy's window and $4 its process, or $3 is 0.
!macro DEFINE_RUNNING_COPY prefix
Function ${prefix}RunningCopy
    StrCpy $3 0
    System::Call 'kernel32::OpenFileMappingW(i 4, i 0, w "Local\Orvanto.RunningWindow") p .R1'  ; FILE_MAP_READ
    ${If} $R1 P= 0
        Return
    ${EndIf}
    ; A section smaller than the record does not map, and nothing past it is read.
    System::Call 'kernel32::MapViewOfFile(p R1, i 4, i 0, i 0, p 16) p .R2'
    System::Call 'kernel32::CloseHandle(p R1) i'
    ${If} $R2 P= 0
        Return
    ${EndIf}
    System::Call '*$R2(l .R3, i .R4)'  ; the window, then the process id
    System::Call 'kernel32::UnmapViewOfFile(p R2) i'
    ${If} $R3 P= 0
    ${OrIf} $R4 = 0
        Return
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p R3, *i .R5) i .R1'
    ${If} $R1 = 0
    ${OrIf} $R5 <> $R4
        Return
    ${EndIf}
    System::Call 'user32::GetClassNameW(p R3, w .R1, i 64) i'
    ${If} $R1 S== "OrvantoForm1"
        StrCpy $3 $R3
        StrCpy $4 $R4
    ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_RUNNING_COPY ""
!insertmacro DEFINE_RUNNING_COPY "un."

; A running Orvanto holds its program file. It is asked to end with the message a second start
; sends to hand over, its wParam 1 meaning "end", and the installer waits for its process to go.
; It does not end while one of its boxes or dialogs waits for the user. $R0 is 1 when a copy
; still runs.
!macro DEFINE_END_RUNNING prefix
Function ${prefix}EndRunning
    StrCpy $R0 0
    System::Call 'user32::RegisterWindowMessageW(w "Orvanto.SecondCopyStarted") i .r1'
    ${For} $2 1 4  ; a copy that started while the one before ended, a few at most
        Call ${prefix}RunningCopy
        ${If} $3 = 0
            Return
        ${EndIf}
        System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r4) p .r5'  ; SYNCHRONIZE
        System::Call 'user32::PostMessageW(p r3, i r1, p 1, p 0) i'
        System::Call 'kernel32::WaitForSingleObject(p r5, i 10000) i .r6'
        System::Call 'kernel32::CloseHandle(p r5) i'
        ${If} $6 <> 0  ; not WAIT_OBJECT_0: it still runs, or could not be watched
            StrCpy $R0 1
            Return
        ${EndIf}
    ${Next}
    StrCpy $R0 1
FunctionEnd
!macroend
!insertmacro DEFINE_END_RUNNING ""
!insertmacro DEFINE_END_RUNNING "un."

Section "Orvanto" SecMain
    SectionIn RO
    retry:
    Call EndRunning
    ${If} $R0 = 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(STILL_RUNNING)" /SD IDCANCEL IDRETRY retry
        SetErrorLevel 2
        Abort "Orvanto is still running."
    ${EndIf}
    SetOutPath "$INSTDIR"
    ; A file that cannot be written fails the install, silent or not, instead of being skipped.
    AllowSkipFiles off
    ClearErrors
    File "/oname=orvanto.exe" "${EXE}"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(NOT_REPLACED)" /SD IDOK
        SetErrorLevel 2
        Abort "orvanto.exe could not be replaced."
    ${EndIf}
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "$SMPROGRAMS\Orvanto"
    CreateShortcut "$SMPROGRAMS\Orvanto\Orvanto.lnk" "$INSTDIR\orvanto.exe"
    ; Opens the running Orvanto's menu at the pointer; the user gives it a shortcut key in its
    ; Properties, as Windows lets any Start-menu shortcut have.
    CreateShortcut "$SMPROGRAMS\Orvanto\Orvanto menu.lnk" "$INSTDIR\orvanto.exe" "--menu" \
        "$INSTDIR\orvanto.exe" 0 SW_SHOWNORMAL "" "Open the Orvanto menu at the mouse pointer"
    WriteRegStr HKCU "Software\Orvanto" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Orvanto"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvanto.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0  ; in KiB, as Windows reads it
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Off unless chosen: the per-user Run key starts Orvanto at sign-in.
Section /o "Start at sign-in" SecRun
    WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Orvanto" '"$INSTDIR\orvanto.exe"'
SectionEnd

Section "un.Orvanto" UnSecMain
    SectionIn RO
    retry:
    Call un.EndRunning
    ${If} $R0 = 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(STILL_RUNNING)" /SD IDCANCEL IDRETRY retry
        SetErrorLevel 2
        Abort "Orvanto is still running."
    ${EndIf}
    ; The program first: while it cannot go, everything else stays, and so does the way to retry.
    Delete "$INSTDIR\orvanto.exe"
    ${If} ${FileExists} "$INSTDIR\orvanto.exe"
        MessageBox MB_OK|MB_ICONSTOP "$(NOT_REMOVED)" /SD IDOK
        SetErrorLevel 2
        Abort "orvanto.exe could not be removed."
    ${EndIf}
    DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Orvanto"
    Delete "$SMPROGRAMS\Orvanto\Orvanto.lnk"
    Delete "$SMPROGRAMS\Orvanto\Orvanto menu.lnk"
    RMDir "$SMPROGRAMS\Orvanto"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\Orvanto"
SectionEnd

; Off unless chosen: the user's entries stay in the registry for a later install.
Section /o "un.Remove my entries" UnSecEntries
    DeleteRegKey HKCU "Software\VB and VBA Program Settings\Orvanto"
SectionEnd

LangString DESC_SecMain ${LANG_ENGLISH} "The program, its Start-menu shortcuts (Orvanto, and Orvanto menu for a shortcut key) and an uninstaller."
LangString DESC_SecRun ${LANG_ENGLISH} "Start Orvanto each time you sign in to Windows."
LangString DESC_UnSecMain ${LANG_ENGLISH} "The program, its shortcuts and its sign-in start. Your entries stay."
LangString DESC_UnSecEntries ${LANG_ENGLISH} "Also remove your entries, the programs Orvanto's menu lists."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} $(DESC_SecMain)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecRun} $(DESC_SecRun)
!insertmacro MUI_FUNCTION_DESCRIPTION_END
!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${UnSecMain} $(DESC_UnSecMain)
    !insertmacro MUI_DESCRIPTION_TEXT ${UnSecEntries} $(DESC_UnSecEntries)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

; Silent installs choose by switch: /SIGNIN starts Orvanto at sign-in; the uninstaller's
; /REMOVEENTRIES also removes the user's entries.
Function .onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/SIGNIN" $1
    IfErrors +2
    SectionSetFlags ${SecRun} ${SF_SELECTED}
FunctionEnd

Function un.onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVEENTRIES" $1
    IfErrors +2
    SectionSetFlags ${UnSecEntries} ${SF_SELECTED}
FunctionEnd
