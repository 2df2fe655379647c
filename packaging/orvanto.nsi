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

Section "Orvanto" SecMain
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "/oname=orvanto.exe" "${EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "$SMPROGRAMS\Orvanto"
    CreateShortcut "$SMPROGRAMS\Orvanto\Orvanto.lnk" "$INSTDIR\orvanto.exe"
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
    DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Orvanto"
    Delete "$SMPROGRAMS\Orvanto\Orvanto.lnk"
    RMDir "$SMPROGRAMS\Orvanto"
    Delete "$INSTDIR\orvanto.exe"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\Orvanto"
SectionEnd

; Off unless chosen: the user's entries stay in the registry for a later install.
Section /o "un.Remove my entries" UnSecEntries
    DeleteRegKey HKCU "Software\VB and VBA Program Settings\Orvanto"
SectionEnd

LangString DESC_SecMain ${LANG_ENGLISH} "The program, a Start-menu shortcut and an uninstaller."
LangString DESC_SecRun ${LANG_ENGLISH} "Start Orvanto each time you sign in to Windows."
LangString DESC_UnSecMain ${LANG_ENGLISH} "The program, its shortcut and its sign-in start. Your entries stay."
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
