#pragma once

// Opens the photo index in the data folder (start-up step of the application).
void OpenPhotoIndex();
