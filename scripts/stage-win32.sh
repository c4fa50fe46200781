#!/usr/bin/env bash
# The 32-bit Windows DLL, its distribution folder and zip, and the Windows
# hosts under 32-bit Wine against SQLite and PostgreSQL (scripts/windows.sh).
exec bash "$(dirname "$0")/windows.sh" win32
