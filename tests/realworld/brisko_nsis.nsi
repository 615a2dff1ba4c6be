; A real installer of another make for the whole-program test: built by
; Debian's makensis, started by MiniSetup like the product's own installer.
; It installs its payload into the folder given with /D=, reports progress
; (message 1125) and its result (the 2,068-byte WM_COPYDATA block) to the
; window named by /SetUpdateFileMapping=, and ends with exit code 0.
;
;   makensis -DOUTFILE=out.exe -DPAYLOAD=payload.bin [-DAMD64] brisko_nsis.nsi

!ifdef AMD64
Target amd64-unicode
!else
Unicode true
!endif

!include "FileFunc.nsh"

Name "Brisko test installer"
OutFile "${OUTFILE}"
InstallDir "$TEMP\brisko-nsis-default"
RequestExecutionLevel user
SilentInstall silent
SetCompress off

!define WM_COPYDATA 0x4A
!define MSG_INSTALL_PROGRESS 1125
!define FILE_MAP_READ 4

Var window

; The setup window's handle, read from the named 4-byte block.
Function FindSetupWindow
    StrCpy $window 0
    ${GetParameters} $R0
    ${GetOptions} $R0 "/SetUpdateFileMapping=" $R1
    StrCmp $R1 "" done
    System::Call 'kernel32::OpenFileMappingW(i ${FILE_MAP_READ}, i 0, w R1) p .R2'
    StrCmp $R2 0 done
    System::Call 'kernel32::MapViewOfFile(p R2, i ${FILE_MAP_READ}, i 0, i 0, p 4) p .R3'
    StrCmp $R3 0 close
    System::Call '*$R3(i .R4)'
    StrCpy $window $R4
    System::Call 'kernel32::UnmapViewOfFile(p R3)'
close:
    System::Call 'kernel32::CloseHandle(p R2)'
done:
FunctionEnd

Function SendProgress
    Exch $R5
    StrCmp $window 0 +2
    System::Call 'user32::SendMessageW(p $window, i ${MSG_INSTALL_PROGRESS}, p R5, p 0)'
    Pop $R5
FunctionEnd

; Result text "0" (success) and a message, each in its fixed UTF-16 field.
Function SendResult
    StrCmp $window 0 done
    System::Alloc 2068
    Pop $R6
    System::Call '*$R6(&w10 "0", &w1024 "Brisko was installed by the NSIS test installer.")'
!ifdef AMD64
    System::Call '*(p 1, i 2068, i 0, p R6) p .R7'
!else
    System::Call '*(p 1, i 2068, p R6) p .R7'
!endif
    System::Call 'user32::SendMessageW(p $window, i ${WM_COPYDATA}, p 0, p R7)'
    System::Free $R7
    System::Free $R6
done:
FunctionEnd

Section "Install"
    Call FindSetupWindow
    Push 10
    Call SendProgress
    SetOutPath "$INSTDIR"
    File "/oname=brisko_payload.bin" "${PAYLOAD}"
    Push 60
    Call SendProgress
    FileOpen $0 "$INSTDIR\brisko_nsis_installed.txt" w
    FileWrite $0 "installed into $INSTDIR$\r$\n"
    FileClose $0
    Push 100
    Call SendProgress
    Call SendResult
    SetErrorLevel 0
SectionEnd
