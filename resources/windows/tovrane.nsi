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

Section "Tovrane"
  SetShellVarContext current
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
  ; The installed files by name, not the whole folder: a folder chosen for the
  ; program may hold files of the user's. The settings in %APPDATA%\Tovrane stay.
  !include "${REMOVE_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tovrane.lnk"
  ; Start at login would start a program that is gone.
  DeleteRegValue HKCU "${RUN_KEY}" "Tovrane"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
