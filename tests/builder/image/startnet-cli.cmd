@echo off
wpeinit

for /f "usebackq tokens=1,* delims=:" %%A in (`pnputil /enum-devices /connected /problem 18`) do (
	if "%%A"=="Instance ID" (
		for /f "tokens=* delims= " %%C in ("%%B") do pnputil /remove-device "%%C" >nul 2>&1
	)
)
pnputil /scan-devices >nul 2>&1

net start wlansvc
netsh wlan add profile filename="%SYSTEMDRIVE%\Wi-Fi.xml" user=all
netsh wlan connect name="EFDCF466B553A068"
setlocal enabledelayedexpansion
set "NET_ID="
for /f "usebackq skip=1 tokens=*" %%A in (
	`WMIC path WIN32_NetworkAdapter get NetConnectionID`
) do (
	set "Line=%%A"
	for /f "tokens=* delims= " %%B in ("!Line!") do set Line=%%B
	for /l %%C in (1,1,100) do if "!Line:~-1!"==" " set Line=!Line:~0,-1!

	if /i "!Line!"=="Wi-Fi" (
		set "NET_ID=Wi-Fi"
		goto FOUND
	)
	if /i "!Line!"=="Wireless Network Connection" (
		set "NET_ID=Wireless Network Connection"
		goto FOUND
	)
)
if not defined NET_ID (
	goto CONTINUE
)

:FOUND
set RETRY_COUNT=0
set MAX_RETRIES=10

echo Verifying connection status, please wait...
:RETRY
for /f "usebackq skip=1 tokens=1" %%D in (
	`WMIC path WIN32_NetworkAdapter where "NetConnectionID='%NET_ID%'" get NetConnectionStatus`
) do (
	if %%D equ 2 (
		echo Connection status verified.
		goto CONTINUE
	) else (
		if %RETRY_COUNT% equ %MAX_RETRIES% (
			goto CONTINUE
		)
		set /a RETRY_COUNT+=1
		echo ...
		ping -n 4 127.0.0.1 >nul
		goto RETRY
	)
)

:CONTINUE
endlocal

title "Eraser"
cd %SYSTEMDRIVE%/p
cls
Start.exe --level level=3
