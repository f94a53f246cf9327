#pragma once

// Installs the runners of the gallery commands (Export Folder to HTML, the organizer's selection,
// Export Image To HTML) into the share hooks; main() calls it once.
void InstallGalleryRunners();
