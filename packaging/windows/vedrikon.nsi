; The setup program for Windows: the program in Program Files, a Start-menu entry that
; starts it in the user's Documents\Vedrikon (where it keeps data\, exports\ and the
; rest, as the Linux menu entry does in ~/Vedrikon), one for its demo on a simulated
; course (in Documents\Vedrikon\demo), and an uninstaller that removes the programs and
; leaves the working folders with the operator's data.
;   makensis -DVERSION=3.0 -DSTAGE=<folder with vedrikon.exe> -DOUTFILE=<setup.exe> vedrikon.nsi
Unicode true
; The 64-bit stub: the program is 64-bit, and the 32-bit stub needs a 32-bit Windows layer.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!define PRODUCT "Vedrikon"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vedrikon"

Name "Ведрикон ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
Icon "vedrikon.ico"
UninstallIcon "vedrikon.ico"

!include "MUI2.nsh"
!define MUI_ICON "vedrikon.ico"
!define MUI_UNICON "vedrikon.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Bulgarian"

Section "Vedrikon"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The working folder first: a shortcut starts in the output path current when it is made.
  CreateDirectory "$DOCUMENTS\${PRODUCT}"
  SetOutPath "$DOCUMENTS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\Ведрикон.lnk" "$INSTDIR\vedrikon.exe" "" "$INSTDIR\vedrikon.exe" 0
  ; The demo, to try the tool on a simulated course before race day, keeps its files in a
  ; folder of its own, apart from the race's.
  CreateDirectory "$DOCUMENTS\${PRODUCT}\demo"
  SetOutPath "$DOCUMENTS\${PRODUCT}\demo"
  CreateShortCut "$SMPROGRAMS\Ведрикон (демонстрация).lnk" "$INSTDIR\vedrikon-demo.exe" "" \
      "$INSTDIR\vedrikon-demo.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Ведрикон (Vedrikon)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vedrikon"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vedrikon.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Ведрикон.lnk"
  Delete "$SMPROGRAMS\Ведрикон (демонстрация).lnk"
  ; Only what the setup put there (never a folder the operator chose, whole): the
  ; operator's files in Documents\Vedrikon stay.
  Delete "$INSTDIR\vedrikon.exe"
  Delete "$INSTDIR\vedrikon-demo.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qt.conf"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\translations"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
