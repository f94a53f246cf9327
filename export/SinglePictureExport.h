#pragma once

#include "app/shell/ShareHooks.h"

#include <string>

class CQuillonEditDoc;
class CQuillonEditView;
class RegionExporter;

// Export Image To HTML for the document's picture: the export dialog, then the regions wizard, or a
// copy of the picture with a page of its own (and the region images when asked); the folder opens
// in the organizer or the page in the browser. Every end but a refused overwrite or a failure
// leaves a row in the sharing history. regions: writes the editor's crops; null: no region options.
void ExportImageToHtml(CQuillonEditDoc& doc, CQuillonEditView* view, RegionExporter* regions, bool fromOrganizer);

// The page of the document's picture from "template_export.htm": the note at the output size with
// the view's fonts, colours and transparency (the note's own without a view). picturePath: only its
// file name is used, percent-encoded. False, with templatePath naming the template, when the
// template is missing or refused; page is then empty.
bool WriteHtmlPage(const CQuillonEditDoc& doc, const CQuillonEditView* view, const std::string& picturePath,
                   std::string& page, std::string& templatePath);
