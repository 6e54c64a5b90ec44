; The setup program of Tovrane for Windows: installs for the user alone,
; without administrator rights, into %LOCALAPPDATA%\Programs\Tovrane, with a
; Start menu entry and an uninstaller that Settings > Apps lists.
; scripts/package-windows defines VERSION, PRODUCT_VERSION (four numbers),
; HOME_PAGE, SOURCE (the project), STAGE (the folder to install), OUTFILE and
; the two file lists it writes from that folder: INSTALL_LIST and REMOVE_LIST.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovrane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Tovrane"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tovrane"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tovrane ${VERSION}"

VIProductVersion "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "Tovrane"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Tovrane setup"
VIAddVersionKey /LANG=0 "CompanyName" "The Tovrane developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "MIT License"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${SOURCE}/resources/windows/tovrane.ico"
!define MUI_UNICON "${SOURCE}/resources/windows/tovrane.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; Started from the last page as the Start menu entry starts it.
!define MUI_FINISHPAGE_RUN "$INSTDIR\tovrane.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--settings-home"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The program's languages; the setup speaks the one of Windows where it has it.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"

; Before a file of the folder is touched: a running Tovrane of this user is
; asked to end (tovrane-service.exe --quit-running, which waits for it), and
; while a program of the folder still runs, the user is told which and the
; setup or uninstall stops. A program file that cannot be opened for writing
; is one still running: an older Tovrane that cannot be asked.
!macro NoteFileInUse NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    FileOpen $3 "$INSTDIR\${NAME}" a
    ${If} ${Errors}
      StrCpy $1 "$1$INSTDIR\${NAME} is in use.$\r$\n"
    ${Else}
      FileClose $3
    ${EndIf}
  ${EndIf}
!macroend
!macro StopRunningTovrane UN
Function ${UN}StopRunningTovrane
  StrCpy $1 ""
  ${If} ${FileExists} "$INSTDIR\tovrane-service.exe"
    nsExec::ExecToStack '"$INSTDIR\tovrane-service.exe" --quit-running'
    Pop $0
    Pop $1
    ${If} $0 == 0
      Return
    ${EndIf}
    ; 4: it names what still runs. Another status: an older program that cannot ask.
    ${If} $0 != 4
      StrCpy $1 ""
    ${EndIf}
  ${EndIf}
  !insertmacro NoteFileInUse tovrane.exe
  !insertmacro NoteFileInUse tovrane-service.exe
  !insertmacro NoteFileInUse tovrane-move.exe
  !insertmacro NoteFileInUse Qt6Core.dll
  ${If} $1 != ""
    MessageBox MB_ICONSTOP|MB_OK "Tovrane is running and did not end when asked:$\r$\n$\r$\n$1$\r$\nQuit Tovrane (Quit in its tray menu, Ctrl+C in its console) and try again. No file was changed." /SD IDOK
    SetErrorLevel 2
    Abort "Tovrane is running: no file was changed."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro StopRunningTovrane ""
!insertmacro StopRunningTovrane "un."

Section "Tovrane"
  SetShellVarContext current
  Call StopRunningTovrane
  !include "${INSTALL_LIST}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The Start menu entry keeps the settings in %APPDATA%\Tovrane.
  CreateShortCut "$SMPROGRAMS\Tovrane.lnk" "$INSTDIR\tovrane.exe" "--settings-home" "$INSTDIR\tovrane.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tovrane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Tovrane developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOME_PAGE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tovrane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.StopRunningTovrane
  ; The installed files by name, not the whole folder: a folder chosen for the
  ; program may hold files of the user's. The settings in %APPDATA%\Tovrane stay.
  ClearErrors
  !include "${REMOVE_LIST}"
  ${If} ${Errors}
    MessageBox MB_ICONSTOP|MB_OK "Some of Tovrane's files in $INSTDIR could not be removed. Quit every program that uses them and run the uninstaller again." /SD IDOK
    SetErrorLevel 2
    Abort "Some of Tovrane's files could not be removed."
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The guard's locks and the movers' lock files; whatever else the folder holds stays.
  RMDir /r "$LOCALAPPDATA\Tovrane\Locks"
  Delete "$LOCALAPPDATA\Tovrane\tovrane-*.lock"
  RMDir "$LOCALAPPDATA\Tovrane"
  ; What Qt's file dialog remembers, under the key that every Qt program of the
  ; user without an organisation of its own shares: the key goes only once empty.
  DeleteRegKey HKCU "Software\QtProject\OrganizationDefaults\FileDialog"
  DeleteRegKey /ifempty /ifnovalues HKCU "Software\QtProject\OrganizationDefaults"
  DeleteRegKey /ifempty /ifnovalues HKCU "Software\QtProject"
  Delete "$SMPROGRAMS\Tovrane.lnk"
  ; Start at login would start a program that is gone.
  DeleteRegValue HKCU "${RUN_KEY}" "Tovrane"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
