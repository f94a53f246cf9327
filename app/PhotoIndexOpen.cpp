#include "app/PhotoIndexOpen.h"

#include "index/CFilesDB.h"

void OpenPhotoIndex() {
    GetFilesDB().Initialize();
}
