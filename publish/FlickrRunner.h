#pragma once

// Installs the photo-sharing wizard as the runner of the share launchers (app/shell/ShareHooks.h),
// which enables the photo-sharing commands.
void InstallFlickrRunner();
