#pragma once

#include "platform/HTTPRequest.h"
#include "publish/core/FlickrAnswers.h"
#include "publish/core/FlickrPhoto.h"
#include "publish/core/FlickrPhotoSet.h"
#include "publish/core/FlickrSettings.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class FlickrCall;

// Shows the signed authorization page address to the user; true when the user says the
// authorization is complete, false when the user gives up.
using FlickrAuthCallback = bool (*)(void* userData, const std::string& url);

// The client of the photo-sharing service: frob and token sign-in, the user's sets and photos, size
// addresses, the month's upload use, uploads with ticket polling and notes, sets, and the import of a
// photo's notes and description into a local picture. Every exchange is one blocking https request
// with verified certificates against the API host; answers are read by the pure readers of
// FlickrAnswers.h. The token lives in the secret store (top-level "Token"), never in the settings
// in the clear; the shared secret is only hashed, never sent or logged.
//
// One thread at a time: the owner signs in on its thread and runs queries and transfers on one worker
// at a time; the callbacks run on the calling thread. The client never touches widgets.
class Flickr {
public:
    Flickr();
    virtual ~Flickr();

    void SetAuthCallback(FlickrAuthCallback callback, void* userData);
    void SetProgressCallback(ProgressCallback callback, void* userData);
    // Set from another thread to end the exchange in progress and the ticket wait (within ~100 ms).
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

    // ---- sign-in and account ---------------------------------------------------------------------

    // A stored token the service accepts signs in at once; otherwise a frob, the authorization page
    // and a new token, stored. False when no frob came, the user refused (refused flag cleared again)
    // or the token cannot be stored; true otherwise, also when the user said the authorization was
    // done but the service gave no token (the user name is then empty).
    bool Login();
    // Asks the service to end the session, forgets token and user name and deletes the stored token.
    void Logout();
    // flickr.auth.checkToken; true when the answer names the user (user id and name then set).
    bool CheckToken(const std::string& token);
    // flickr.auth.getFrob; empty on failure.
    std::string GetFrob();
    // The authorization page, then flickr.auth.getToken; empty on refusal or failure.
    std::string GetToken(const std::string& frob);
    // "50% of month traffic used (50Mb of 100Mb)"; empty on any failure or when the maximum is 0.
    std::string GetUploadStatus();
    // The stored token; empty when none can be read.
    std::string LoadToken();
    // Stores the current token; false when the store refused it.
    bool SaveToken();
    // https address of the authorization page for a frob, signed over api_key, frob and perms.
    std::string GetAuthorizationUrl(const std::string& frob) const;
    // Passes GetAuthorizationUrl to the callback; false without a callback.
    bool ShowAuthorizationUrl(const std::string& frob);

    // ---- queries ---------------------------------------------------------------------------------

    // Refills the set table (each set's thumbnail from one more request); false leaves it as it was.
    bool GetSets();
    // The photos of a set; "-1": GetPhotosNotInSet.
    bool GetSetPhotos(const std::string& setId);
    // The photos in no set (one page of at most 500).
    bool GetPhotosNotInSet();
    // Fills the photo's six size addresses (emptied first); true when the answer had "sizes".
    bool GetPhotoSizes(FlickrPhoto& photo);

    int GetSetCount() const { return int(m_sets.size()); }
    // A copy; an empty record outside 0 .. count - 1.
    FlickrPhotoSet GetSetAt(int index) const;
    // A copy of the first set with that id; an empty record when none.
    FlickrPhotoSet FindSet(const std::string& id) const;
    int GetPhotoCount() const { return int(m_photos.size()); }
    FlickrPhoto GetPhotoAt(int index) const;

    // ---- uploads, sets and notes -----------------------------------------------------------------

    // Uploads a picture (signed in only), waits for its photo id, adds it to the edit address and
    // turns the picture's tags into notes. Progress: 20, 20..70 while sending, 70, 70..100 for notes.
    bool Upload(const std::string& path, const std::string& title, const std::string& description,
                const std::string& tags);
    // The photo id of a finished ticket; empty while it is not finished or on failure.
    std::string CheckTicket(const std::string& ticketId);
    void AddToEditUrl(const std::string& photoId);
    // One note per tag of the picture on the last uploaded photo.
    bool AddNotesFromFile(const std::string& path);
    bool AddNote(int x, int y, int width, int height, const std::string& text);
    bool CreateSet(const std::string& title, const std::string& description,
                   const std::string& primaryPhotoId);
    bool AddPhotoToSet(const std::string& photoId, const std::string& setId);
    // The photo's notes become the tags of the local picture (clipped to it), its description the
    // JPEG comment, and the picture is indexed. A failure before the save leaves the file as it was.
    bool ImportPhotoInfo(const FlickrPhoto& photo, const std::string& photoSecret,
                         const std::string& localPath);

    // ---- members ---------------------------------------------------------------------------------

    std::string GetUserName() const { return m_userName; }
    std::string GetUserId() const { return m_userId; }
    std::string GetLastPhotoId() const { return m_lastPhotoId; }
    std::string GetEditUrl() const { return m_editUrl; }
    std::string GetNewSetId() const { return m_newSetId; }
    bool IsRefused() const { return m_refused; }
    // The last Login ended because the user gave the authorization up.
    bool LoginDeclined() const { return m_declined; }
    bool HasError() const { return m_error; }
    int GetErrorCode() const { return m_errorCode; }
    std::string GetErrorMessage() const { return m_errorMessage; }
    const FlickrSettings& Settings() const { return m_settings; }

    // The last exchange that got no answer: its result (Ok when the last exchange was answered), its
    // host ("name[:port]") and the library's words.
    struct NoAnswer {
        platform::HttpResult result = platform::HttpResult::Ok;
        std::string host;
        std::string text;
    };
    const NoAnswer& LastNoAnswer() const { return m_noAnswer; }

    // Where the service answers (read from the settings when the client is made).
    static constexpr const char* kRestPath = "/services/rest/";
    static constexpr const char* kUploadPath = "/services/upload/";

private:
    enum class Form { Query, Multipart };

    // One exchange with the API host; false when no answer came (cancel, TLS, cap, connection).
    bool Exchange(const FlickrCall& call, Form form, std::string& body);
    // A call of a method with api_key and, when signed in calls need it, the token.
    FlickrCall SignedCall(const std::string& method) const;
    // Keeps the error element of an answer in the error record.
    template <class T> bool Accept(const FlickrAnswer<T>& answer) {
        if (answer.status == FlickrAnswerStatus::ServiceError) {
            m_error = true;
            m_errorCode = answer.errorCode;
            m_errorMessage = answer.errorMessage;
        }
        return answer.Ok();
    }
    void ClearError() { m_error = false; }
    bool Cancelled() const;
    // One checkTickets call: the photo id or empty; failed when the service gave the ticket up.
    std::string PollTicket(const std::string& ticketId, bool& failed);
    // Asks again after 1 s, then 2 s ... up to 5 s between polls, within the configured bound; ends
    // on a failed ticket, an error element or a cancel. The photo id or empty.
    std::string WaitForTicket(const std::string& ticketId);
    bool QueryPhotos(const FlickrCall& call, std::string_view container);

    friend void ForwardUploadProgress(void* client, int percent);
    void ReportProgress(int percent);

    FlickrSettings m_settings;
    std::string m_token;
    std::string m_userName;
    std::string m_userId;
    std::string m_lastPhotoId;
    std::string m_editUrl;
    std::string m_newSetId;
    FlickrAuthCallback m_authCallback = nullptr;
    void* m_authUserData = nullptr;
    ProgressCallback m_progress = nullptr;
    void* m_progressData = nullptr;
    const std::atomic<bool>* m_cancel = nullptr;
    std::vector<FlickrPhotoSet> m_sets;
    std::vector<FlickrPhoto> m_photos;
    bool m_refused = false;
    bool m_declined = false;
    NoAnswer m_noAnswer;
    bool m_error = false;
    int m_errorCode = 0;
    std::string m_errorMessage;
};

// The upload's transfer percent p reaches the client's progress callback as 20 + p / 2.
void ForwardUploadProgress(void* client, int percent);
