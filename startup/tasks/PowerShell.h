#pragma once

// The program the tasks' scripts run in.
inline constexpr char PowerShell[] = "powershell.exe";
