; SPDX-FileCopyrightText: 2026 Tavo Audio
; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer (NSIS 3), made from the Windows build by scripts/build-windows.sh:
;   makensis -DBUILD_DIR=<build-windows> -DSOURCE_DIR=<checkout> -DVERSION=1.0.0 -DOUTFILE=<exe> installer.nsi
; Optional: -DPRESET=<path of a .vstpreset> -DPRESET_NAME=<its file name> adds a factory preset to
; the common VST3 preset folder.
;
; What goes where (64-bit Windows, for every user of the machine):
;   %CommonProgramFiles%\VST3\Tavo Kesto.vst3                 the VST3 bundle
;   %ProgramFiles%\Tavo Kesto\Tavo Kesto.exe                  the Standalone
;   %ProgramFiles%\Tavo Kesto\tavo-render.exe                 the offline renderer
;   %ProgramFiles%\Tavo Kesto\Uninstall.exe, LICENSE.txt
;   %CommonProgramFiles%\VST3 Presets\Tavo Audio\Tavo Kesto\  factory presets (when given)
;   Start menu: Tavo Kesto; Add/Remove Programs: Tavo Kesto
; Both the installer and the uninstaller take /S (silent).

; A 64-bit installer: it runs where the plug-in can (a 32-bit one would need Windows' 32-bit
; layer, which some machines and Wine set-ups lack) and sees the 64-bit folders and registry.
Target amd64-unicode
!include "MUI2.nsh"

!ifndef VERSION
  !define VERSION "1.0.0"
!endif
!ifndef OUTFILE
  !define OUTFILE "TavoKesto-${VERSION}-Windows-x64-Setup.exe"
!endif
!define PRODUCT "Tavo Kesto"
!define VENDOR "Tavo Audio"
!define ARTEFACTS "${BUILD_DIR}\source\TavoKesto_artefacts\Release"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define PRESET_DIR "$COMMONFILES64\VST3 Presets\${VENDOR}\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "${VENDOR}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${VENDOR}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE_DIR}\LICENSE"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Install"
  SetShellVarContext all

  SetOutPath "$INSTDIR"
  File "/oname=${PRODUCT}.exe" "${ARTEFACTS}\Standalone\${PRODUCT}.exe"
  File "${BUILD_DIR}\tools\render\tavo-render.exe"
  File "/oname=LICENSE.txt" "${SOURCE_DIR}\LICENSE"

  ; A VST3 host finds the bundle by its folder name in the common VST3 folder.
  RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
  SetOutPath "$COMMONFILES64\VST3"
  File /r "${ARTEFACTS}\VST3\${PRODUCT}.vst3"

!ifdef PRESET
  SetOutPath "${PRESET_DIR}"
  File "/oname=${PRESET_NAME}" "${PRESET}"
!endif

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!ifdef PRESET
  Delete "${PRESET_DIR}\${PRESET_NAME}"
  RMDir "${PRESET_DIR}"
  RMDir "$COMMONFILES64\VST3 Presets\${VENDOR}"
!endif

  ; Only the files the installer put there, so a folder the user chose keeps anything else.
  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\tavo-render.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
