@echo off
rem Builds host.exe with MSVC's cl and link through the kit's zoltsql.lib,
rem and puts zoltsql.dll beside it.  Run it from this folder in a Developer
rem Command Prompt of the kit's bitness (x86 for win32, x64 for win64).
cl /nologo /W3 /I.. host.c ../zoltsql.lib || exit /b 1
copy /y ..\zoltsql.dll . >nul
