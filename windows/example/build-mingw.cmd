@echo off
rem Builds host.exe with MinGW-w64's gcc (on PATH, of the kit's bitness)
rem through the kit's libzoltsql.dll.a, and puts zoltsql.dll beside it.
rem Run it from this folder: build-mingw.cmd, then host.exe.
gcc -Wall -I.. host.c ../libzoltsql.dll.a -o host.exe || exit /b 1
copy /y ..\zoltsql.dll . >nul
