#pragma once

#include "publish/FlickrWizardPage.h"

class CSelectImagesWnd;
class QCheckBox;
class QComboBox;

// "Import Photos from Flickr - Choose Set": one of the user's sets (or the photos in no set) in a
// single-choice picker, the whole-set shortcut and the set subfolder.
class CFlickrImportSetPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrImportSetPage();

    void OnSetActive() override;
    bool OnWizardNext() override;
    void OnKillActive() override;
    int nextId() const override;

    CSelectImagesWnd* m_picker = nullptr;
    QCheckBox* m_wholeSet = nullptr;
    QCheckBox* m_subfolder = nullptr;
    QComboBox* m_size = nullptr;

private:
    // The set id of the checked item: "-1" for the photos in no set.
    std::string CheckedSetId() const;
    // The subfolder named as the set of the item with that data (-1: the photos in no set).
    std::string SetFolderName(int data) const;
    // With the subfolder asked for, makes it below the destination; false (with a message naming it)
    // when a link stands there or it cannot be made.
    bool MakeSetFolder();

    bool m_bSkipImages = false;
};
