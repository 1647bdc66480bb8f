// Language texts: built-in defaults, the language-file reader and the
// compiled language file.
#include "app/config/language.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/config/compiled_cache.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/ui/exits.h"
#include "app/ui/screen.h"
#include "app/ui/startup_state.h"
#include "lib/crc.h"
#include "lib/date.h"
#include "lib/file.h"
#include "lib/sound.h"
#include "platform/pfile.h"
#include "winkit/key_wait.h"

// Keeps the program's screen texts in numbered slots, each with a built-in default that a language
// file can replace by id. At start-up ReadLanguageFile either takes all slots from the compiled
// file or reads the text file, fills the gaps with defaults and writes the compiled file anew.
// LoadLanguage later lays another file over the current texts. Both readers pass their lines
// through ProcessLine to SetLanguageText, which finds the slot by id hash and refuses a text whose
// printf arguments differ from the default's. LanguageText serves the callers from the shared
// language_table, or from the defaults while a slot or the table is empty.
LanguageNoticeFn language_notice = nullptr;

namespace {

// The position of an entry is its slot number, and callers ask for texts by that number, so
// entries must not be moved or removed without changing those callers. The id is what a language
// file writes; two slots with the same text still need ids of their own, as Import40 and Import41
// have. The conversions in a default also set the rule for its replacements: a new %s here makes
// older translations of that text be refused.
constexpr LanguageDefault kDefaults[] = {
    {"ShortDaySun", "Sun"},                                                 // 0
    {"ShortDayMon", "Mon"},                                                 // 1
    {"ShortDayTue", "Tue"},                                                 // 2
    {"ShortDayWed", "Wed"},                                                 // 3
    {"ShortDayThu", "Thu"},                                                 // 4
    {"ShortDayFri", "Fri"},                                                 // 5
    {"ShortDaySat", "Sat"},                                                 // 6
    {"LongDaySunday", "Sunday"},                                            // 7
    {"LongDayMonday", "Monday"},                                            // 8
    {"LongDayTuesday", "Tuesday"},                                          // 9
    {"LongDayWednesday", "Wednesday"},                                      // 10
    {"LongDayThursday", "Thursday"},                                        // 11
    {"LongDayFriday", "Friday"},                                            // 12
    {"LongDaySaturday", "Saturday"},                                        // 13
    {"ShortMonthJan", "Jan"},                                               // 14
    {"ShortMonthFeb", "Feb"},                                               // 15
    {"ShortMonthMar", "Mar"},                                               // 16
    {"ShortMonthApr", "Apr"},                                               // 17
    {"ShortMonthMay", "May"},                                               // 18
    {"ShortMonthJun", "Jun"},                                               // 19
    {"ShortMonthJul", "Jul"},                                               // 20
    {"ShortMonthAug", "Aug"},                                               // 21
    {"ShortMonthSep", "Sep"},                                               // 22
    {"ShortMonthOct", "Oct"},                                               // 23
    {"ShortMonthNov", "Nov"},                                               // 24
    {"ShortMonthDec", "Dec"},                                               // 25
    {"LongMonthJan", "January"},                                            // 26
    {"LongMonthFeb", "February"},                                           // 27
    {"LongMonthMar", "March"},                                              // 28
    {"LongMonthApr", "April"},                                              // 29
    {"LongMonthMay", "May"},                                                // 30
    {"LongMonthJun", "June"},                                               // 31
    {"LongMonthJul", "July"},                                               // 32
    {"LongMonthAug", "August"},                                             // 33
    {"LongMonthSep", "September"},                                          // 34
    {"LongMonthOct", "October"},                                            // 35
    {"LongMonthNov", "November"},                                           // 36
    {"LongMonthDec", "December"},                                           // 37
    {"ImportFile", "Import File"},                                          // 38
    {"ImportWhichFile", " Import which file? "},                            // 39
    {"Import40", " Import "},                                               // 40
    {"Import41", " Import "},                                               // 41
    {"FileAsText", "T File as Text   "},                                    // 42
    {"FileAsQuote", "Q File as Quote  "},                                   // 43
    {"BinaryAsUUE", "U Binary as UUE  "},                                   // 44
    {"BinaryAsMIME", "M Binary as MIME "},                                  // 45
    {"FromClipboard", "C From Clipboard "},                                 // 46
    {"UseCharset", "s Use Charset..  "},                                    // 47
    {"NothingQuit", "N Nothing / Quit "},                                   // 48
    {"ImportingFrom", "Importing from %s"},                                 // 49
    {"ExportFile", "Export File"},                                          // 50
    {"ExportToWhatFile", " Export to what file? "},                         // 51
    {"ExportingTo", "Exporting to %s"},                                     // 52
    {"Edit", "Edit %i,%i. %s"},                                             // 53
    {"SelectFiles", "Select Files"},                                        // 54
    {"SelectedFiles", "Selected Files      "},                              // 55
    {"Bytes56", "         Bytes      "},                                    // 56
    {"TotalFiles", "Total    Files      "},                                 // 57
    {"Bytes58", "         Bytes      "},                                    // 58
    {"ScanningDirectory", "             Scanning Directory             "},  // 59
    {"NOFILESFOUND", "             * NO FILES FOUND *             "},       // 60
    {"PressAnyKeyToContinue", "Press any key to continue"},                 // 61
    {"Area", "Area"},                                                       // 62
    {"Description", "Description"},                                         // 63
    {"Msgs64", "Msgs"},                                                     // 64
    {"Last", "Last"},                                                       // 65
    {"EchoID", "EchoID"},                                                   // 66
    {"Unread", "unread"},                                                   // 67
    {"ScanAreas", " Scan Areas "},                                          // 68
    {"ScanAll", "A Scan All       "},                                       // 69
    {"ScanMarked", "M Scan Marked    "},                                    // 70
    {"ScanCurrent", "C Scan Current   "},                                   // 71
    {"ScanMatching", "t Scan Matching  "},                                  // 72
    {"ScanUnscanned", "U Scan Unscanned "},                                 // 73
    {"NoScanESC", "N No Scan  / ESC "},                                     // 74
    {"HeatAreas", " Heat Areas "},                                          // 75
    {"HeatAll", "A Heat All      "},                                        // 76
    {"HeatMarked", "M Heat Marked   "},                                     // 77
    {"HeatCurrent", "C Heat Current  "},                                    // 78
    {"NoHeatESC", "N No Heat / ESC "},                                      // 79
    {"ZapAreas", " Zap Areas "},                                            // 80
    {"ZapAll", "A Zap All      "},                                          // 81
    {"ZapMarked", "M Zap Marked   "},                                       // 82
    {"ZapCurrent", "C Zap Current  "},                                      // 83
    {"NoZapESC", "N No Zap / ESC "},                                        // 84
    {"VireonShellTypeEXITTo", "Vireon Shell. Type EXIT To Return."},        // 85
    {"ScanningArea", " Scanning Area:"},                                    // 86
    {"SearchingFor", " Searching for"},                                     // 87
    {"ReadingMsgOf", "Reading Msg %u of %u"},                               // 88
    {"OutOfMemory", "Out of memory!"},                                      // 89
    {"HexdumpOfMessageHeader", "Hexdump of message header:"},               // 90
    {"HexdumpOfMessageText", "Hexdump of message text:"},                   // 91
    {"Renumbering", "Renumbering"},                                         // 92
    {"Locked", " (locked)"},                                                // 93
    {"MessagesRenumberedPressKey", "Messages Renumbered - Press Key"},      // 94
    {"EmptyText", ""},                                                      // 95
    {"Wait", " Wait "},                                                     // 96
    {"GeneratingHexdumpPleaseWait", " Generating Hexdump - Please Wait "},  // 97
    {"ProcessingCarbonCopies", "Processing Carbon Copies"},                 // 98
    {"CCOf", "CC: %s of %u:%u/%u.%u"},                                      // 99
    {"SelectCarbonCopyDestination", "Select Carbon Copy Destination"},      // 100
    {"Text101", "%s  %u:%u/%u.%u"},                                         // 101
    {"DeleteOriginal", " Delete Original? "},                               // 102
    {"YesPlease103", "Y       Yes Please.      "},                          // 103
    {"No104", "N           No!          "},                                 // 104
    {"DropThisMsg", " Drop This Msg? "},                                    // 105
    {"YesPlease106", "Y       Yes Please.      "},                          // 106
    {"No107", "N           No!          "},                                 // 107
    {"SendViaZoneGate", " Send via ZoneGate? "},                            // 108
    {"YesPlease109", "Y       Yes Please.      "},                          // 109
    {"No110", "N           No!          "},                                 // 110
    {"YourMsgContainsQuotes", "Your Msg Contains %i%% Quotes%s"},           // 111
    {"SaveTheseLines", " Save these %i lines? "},                           // 112
    {"YesItSGreatStuff", "Y Yes, it's great stuff "},                       // 113
    {"NoDropItESC", "N No, drop it..   / ESC "},                            // 114
    {"ContinueWriting", "C Continue writing      "},                        // 115
    {"ROT13Crypting", "R ROT13 Crypting        "},                          // 116
    {"ChangeAttributes", "A Change Attributes     "},                       // 117
    {"ChangeOrigin", "O Change Origin         "},                           // 118
    {"ViewTheMessage", "V View the message      "},                         // 119
    {"SelectDestinationNode", "Select Destination Node"},                   // 120
    {"AttachFiles", " Attach Files "},                                      // 121
    {"UpdateRequestFiles", " Update Request Files "},                       // 122
    {"EditHeaderData", "Edit Header Data"},                                 // 123
    {"Editing", " Editing "},                                               // 124
    {"InternalEditor", "I Internal Editor "},                               // 125
    {"ExternalEditor", "E External Editor "},                               // 126
    {"SaveMessage", "S Save Message    "},                                  // 127
    {"Attributes128", "A Attributes      "},                                // 128
    {"Templates129", "T Templates       "},                                 // 129
    {"Origins130", "O Origins         "},                                   // 130
    {"QuitESC131", "Q Quit      / ESC "},                                   // 131
    {"Templates132", " Templates "},                                        // 132
    {"ChangeDefaultTemplate", "Change Default Template"},                   // 133
    {"CarbonCopy", " Carbon Copy "},                                        // 134
    {"ProcessCCS", "P Process CC's "},                                      // 135
    {"IgnoreCCS", "I Ignore  CC's "},                                       // 136
    {"ChangeAttrs", "C Change Attrs "},                                     // 137
    {"ListFormat", "L List Format  "},                                      // 138
    {"CCList", " CC List "},                                                // 139
    {"Keep", "K Keep       "},                                              // 140
    {"NamesOnly", "N Names only "},                                         // 141
    {"Visible", "V Visible    "},                                           // 142
    {"Hidden", "H Hidden     "},                                            // 143
    {"Remove", "R Remove     "},                                            // 144
    {"Attributes145", " Attributes "},                                      // 145
    {"PrivateAltPArchiveSent",
     " Private             <Alt-P>   Archive/Sent         <Alt-B> "},                        // 146
    {"CrashAltCDirectAlt", " Crash               <Alt-C>   Direct               <Alt-D> "},  // 147
    {"ReceivedAltRZonegateAlt",
     " Received            <Alt-R>   Zonegate             <Alt-G> "},                     // 148
    {"SentAltSHubHost", " Sent                <Alt-S>   Hub/Host-Route       <Alt-V> "},  // 149
    {"FileAttachAltAImmediate",
     " File Attach         <Alt-A>   Immediate            <Alt-I> "},                         // 150
    {"TransitAltJXmailAlt", " Transit             <Alt-J>   Xmail                <Alt-X> "},  // 151
    {"OrphanAltOEraseFile", " Orphan              <Alt-O>   Erase File/Sent      <Alt-E> "},  // 152
    {"KillSentAltKTrunc", " Kill/Sent           <Alt-K>   Trunc File/Sent      <Alt-T> "},    // 153
    {"LocalAltWLockedAlt", " Local               <Alt-W>   Locked               <Alt-L> "},   // 154
    {"HoldAltHConfirmRcpt", " Hold                <Alt-H>   Confirm Rcpt Request <Alt-Y> "},  // 155
    {"FileRequestAltFFTS1", " File Request        <Alt-F>   FTS1 Reserved        <Alt-1> "},  // 156
    {"ReturnRcptRequestAltM",
     " Return Rcpt Request <Alt-M>   QBBS Reserved, Net   <Alt-2> "},                        // 157
    {"ReturnRcptAltNQBBS", " Return Rcpt         <Alt-N>   QBBS Reserved, Echo  <Alt-3> "},  // 158
    {"AuditRequestAltQSquish",
     " Audit Request       <Alt-Q>   Squish Scanned       <Alt-4> "},  // 159
    {"FileUpdateRequestAltU",
     " File Update Request <Alt-U>   Zap all attribs      <Alt-Z> "},                   // 160
    {"From161", " From : "},                                                            // 161
    {"To162", " To   : "},                                                              // 162
    {"Subj163", " Subj : "},                                                            // 163
    {"File", " File : "},                                                               // 164
    {"CarriageReturn165", "\r"},                                                        // 165
    {"CarriageReturn166", "\r"},                                                        // 166
    {"CarriageReturn167", "\r"},                                                        // 167
    {"CarriageReturn168", "\r"},                                                        // 168
    {"FileAttach", " File Attach "},                                                    // 169
    {"FileRequest", " File Request "},                                                  // 170
    {"UpdateRequest", " Update Request "},                                              // 171
    {"FileAttachingTo", "File Attaching [%i/%i] to %u:%u/%u.%u"},                       // 172
    {"FileRequestingFrom", "File Requesting [%i/%i] from %u:%u/%u.%u"},                 // 173
    {"UpdateRequestingFrom", "Update Requesting [%i/%i] from %u:%u/%u.%u"},             // 174
    {"ReadMarkedMsgOfLeft", "Read Marked - Msg %u of %u (%u left)"},                    // 175
    {"ReadAllMsgOfLeft", "Read All - Msg %u of %u (%u left)"},                          // 176
    {"ThisAreaCannotBeRenumbered", "This area cannot be renumbered"},                   // 177
    {"ThisIsATwitMessage", "This is a Twit Message - Press <Home> to read."},           // 178
    {"Via", "via"},                                                                     // 179
    {"ChangeMessageAttributes", "Change Message Attributes"},                           // 180
    {"EnterSearchstringHeaderText", " Enter Searchstring (Header+Text) "},              // 181
    {"EnterSearchstringHeaderOnly", " Enter Searchstring (Header Only) "},              // 182
    {"PickNewArea", ">>Pick New Area: "},                                               // 183
    {"AnswerInArea", ">>Answer In Area: "},                                             // 184
    {"CopyToArea", ">>Copy To Area: "},                                                 // 185
    {"MoveToArea", ">>Move To Area: "},                                                 // 186
    {"ForwardToArea", ">>Forward To Area: "},                                           // 187
    {"FilerequestInArea", ">>Filerequest In Area: "},                                   // 188
    {"RequestableFiles", "Requestable files"},                                          // 189
    {"PickFilesToRequest", "Pick files to request"},                                    // 190
    {"NoRequestableFilesWereFound", " No requestable files were found in this msg! "},  // 191
    {"Copy", " Copy "},                                                                 // 192
    {"Move", " Move "},                                                                 // 193
    {"Copying", " Copying "},                                                           // 194
    {"Moving", " Moving "},                                                             // 195
    {"CopyingMsgOfTo", "Copying Msg %u of %u to %s"},                                   // 196
    {"MovingMsgOfTo", "Moving Msg %u of %u to %s"},                                     // 197
    {"Delete", " Delete "},                                                             // 198
    {"Deleting", " Deleting "},                                                         // 199
    {"DeletingMsgOf", "Deleting Msg %u of %u"},                                         // 200
    {"Write", " Write "},                                                               // 201
    {"WriteMsgSToFile202", " Write Msg(s) to File "},                                   // 202
    {"Writing", " Writing "},                                                           // 203
    {"WritingMsgOf", "Writing Msg %u of %u"},                                           // 204
    {"WritingMsgSToFile", " Writing Msg(s) to File %s "},                               // 205
    {"WritingMsgSToPrint", " Writing Msg(s) to Print Device "},                         // 206
    {"ThisAreaIsREADONLY", " This area is READ ONLY! "},                                // 207
    {"WriteMsgAnyway", " Write msg anyway? "},                                          // 208
    {"YesPlease209", "Y       Yes Please.      "},                                      // 209
    {"No210", "N           No!          "},                                             // 210
    {"ThisMsgIsNOTFrom", " This msg is NOT from you! "},                                // 211
    {"ChangeThisMsg", " Change this msg? "},                                            // 212
    {"YesPlease213", "Y       Yes Please.      "},                                      // 213
    {"No214", "N           No!          "},                                             // 214
    {"DeleteThisMsg", " Delete this msg? "},                                            // 215
    {"YesPlease216", "Y       Yes Please.      "},                                      // 216
    {"No217", "N           No!          "},                                             // 217
    {"DonTAsk", "D       Don't ask..      "},                                           // 218
    {"GotoNextArea", " Goto Next Area? "},                                              // 219
    {"YesPlease220", "Y       Yes Please.      "},                                      // 220
    {"No221", "N           No!          "},                                             // 221
    {"YesNextUnreadArea", "U Yes, Next Unread Area. "},                                 // 222
    {"UseFWDKludges", " Use FWD kludges? "},                                            // 223
    {"YesPlease224", "Y       Yes Please.      "},                                      // 224
    {"No225", "N           No!          "},                                             // 225
    {"Msg226", "Msg"},                                                                  // 226
    {"Msg227", "Msg#"},                                                                 // 227
    {"From228", "From"},                                                                // 228
    {"To229", "To"},                                                                    // 229
    {"Subj230", "Subj"},                                                                // 230
    {"ListerMsgOfLeft", "Lister - Msg %u of %u (%u left)"},                             // 231
    {"CopyMoveOrForwardThis", "Copy, Move or Forward this message"},                    // 232
    {"Action", " Action "},                                                             // 233
    {"ForwardMsg", "F Forward Msg "},                                                   // 234
    {"MoveMsg", "M Move    Msg "},                                                      // 235
    {"CopyMsg", "C Copy    Msg "},                                                      // 236
    {"QuitESC237", "Q Quit  / ESC "},                                                   // 237
    {"MessagesAre", "messages are"},                                                    // 238
    {"MessageIs", "message is"},                                                        // 239
    {"Marked", "marked"},                                                               // 240
    {"MarkedMsgs", "M Marked Msgs "},                                                   // 241
    {"CurrentMsg", "C Current Msg "},                                                   // 242
    {"QuitESC243", "Q Quit  / ESC "},                                                   // 243
    {"WriteMsgSToFile244", "Write Msg(s) to File or Printer"},                          // 244
    {"WriteTo", " Write To: "},                                                         // 245
    {"DiskFile", "D Disk File    "},                                                    // 246
    {"PrintDevice", "P Print device "},                                                 // 247
    {"QuitESC248", "Q Quit   / ESC "},                                                  // 248
    {"MessageMarking", "Message Marking"},                                              // 249
    {"MarkWhat", " Mark What? "},                                                       // 250
    {"YourPersonalMail", "Y Your personal mail     "},                                  // 251
    {"HeaderFromToSubj", "H Header (From/To/Subj)  "},                                  // 252
    {"TextAndHeader", "T Text and header        "},                                     // 253
    {"ReplyThread", "R Reply thread           "},                                       // 254
    {"NewMsgsCurrent", "N New msgs      >current "},                                    // 255
    {"OldMsgsCurrent", "O Old msgs      <current "},                                    // 256
    {"AllMsgs", "A All msgs               "},                                           // 257
    {"UnmarkAllMsgs", "U Unmark all msgs        "},                                     // 258
    {"MsgRangeBookmCurr", "M Msg range (bookm-curr) "},                                 // 259
    {"ToggleAllMarks", "g Toggle all marks       "},                                    // 260
    {"QuitESC261", "Q Quit             / ESC "},                                        // 261
    {"EnterMarkingString", " Enter Marking String "},                                   // 262
    {"SearchingMsgOfMarked", "Searching Msg %u of %u. Marked: %u"},                     // 263
    {"UserlistFilename", " Userlist filename? "},                                       // 264
    {"GeneratingUserlist", " Generating Userlist "},                                    // 265
    {"FileExists", " File Exists! "},                                                   // 266
    {"AppendToEndOfFile", "A Append to end of file   "},                                // 267
    {"OverwriteTheFile", "O Overwrite the file      "},                                 // 268
    {"ReEnterFilenameESC", "R Re-enter filename / ESC "},                               // 269
    {"WARNINGThisMessageIsNOT", " WARNING! This message is NOT sent! "},                // 270
    {"WARNINGThisMessageIsLOcKed", " WARNING! This message is LOcKed! "},               // 271
    {"ChangeDefaultOrigin", "Change Default Origin"},                                   // 272
    {"Origins273", " Origins "},                                                        // 273
    {"ChangeDefaultUsername", "Change Default Username"},                               // 274
    {"Usernames", " Usernames "},                                                       // 275
    {"ChangeDefaultAddressAKA", "Change Default Address AKA"},                          // 276
    {"AKAS", " AKA's "},                                                                // 277
    {"Lookup", " Lookup: %s "},                                                         // 278
    {"Phone", "Phone"},                                                                 // 279
    {"QuitVireon", " Quit Vireon? "},                                                   // 280
    {"YesPlease281", "Y       Yes Please.      "},                                      // 281
    {"No282", "N           No!          "},                                             // 282
    {"Editor", "Editor: %s"},                                                           // 283
    {"NoOriginsDefinedPressKey", " No origins defined. Press key "},                    // 284
    {"NoUsernamesDefinedPressKey", " No usernames defined. Press key "},                // 285
    {"NoAKASDefinedPress", " No AKA's defined. Press key "},                            // 286
    {"NoTemplatesDefinedPressKey", " No templates defined. Press key "},                // 287
    {"SorryNoThreadAvailablePress", " Sorry, no thread available. Press key "},         // 288
    {"SkippingTwitMessage", "Skipping Twit Message..."},                                // 289
    {"KillingTwitMessage", "Killing Twit Message..."},                                  // 290
    {"WritingConfiguration", " Writing Configuration "},                                // 291
    {"CouldnTOpen", " Couldn't open %s "},                                              // 292
    {"ShellBanner", "Enter the command \"EXIT\" to return to Vireon.\r\n"},             // 293
    {"UnfinishedMessageFound", " Unfinished message found! "},                          // 294
    {"PressAnyKeyToLoad", "Press any key to load it or <ESC> to ignore"},               // 295
    {"ReadingEcholistFiles", "Reading Echolist Files"},                                 // 296
    {"ReadingAddressMacros", "Reading Address Macros"},                                 // 297
    {"CheckingNodelists", "Checking Nodelists"},                                        // 298
    {"CrosspostingIn", "Crossposting in %s"},                                           // 299
    {"TwitMsgsBlanked", " Twit Msgs Blanked "},                                         // 300
    {"TwitMsgsSkipped", " Twit Msgs Skipped "},                                         // 301
    {"TwitMsgsIgnoredAndSkipped", " Twit Msgs Ignored and Skipped "},                   // 302
    {"TwitMsgsDisplayed", " Twit Msgs Displayed "},                                     // 303
    {"TwitMsgsKilled", " Twit Msgs Killed "},                                           // 304
    {"StylecodesDisabled", " Stylecodes disabled "},                                    // 305
    {"StylecodesEnabled", " Stylecodes enabled "},                                      // 306
    {"StylecodesEnabledAndStripped", " Stylecodes enabled and stripped "},              // 307
    {"GeneratingConfirmationReceip", "Generating Confirmation Receipt"},                // 308
    {"New", "New"},                                                                     // 309
    {"NodelistLookupInformation", "Nodelist Lookup Information"},                       // 310
    {"DateTimeFormat", "%d %b %y  %H:%M:%S"},                                           // 311
    {"DateFormat", "%d %b %y"},                                                         // 312
    {"TimeFormat", "%H:%M"},                                                            // 313
    {"CrosspostedIn", "* Crossposted in %s"},                                           // 314
    {"F1Help", "F1 Help"},                                                              // 315
    {"Of", "of"},                                                                       // 316
    {"TearLine", "\r--- @longpid @version\r"},                                          // 317
    {"TimeSecondsFormat", "%H:%M:%S"},                                                  // 318
    {"Replies", " Replies "},                                                           // 319
    {"SelectTheReplyYouWant", "Select the reply you want to see"},                      // 320
    {"AtThisPointYouMust",
     " At this point you must either wait or exit Vireon entirely - Sorry! "},  // 321
    {"ReallyExit", " Really exit? "},                                           // 322
    {"ChangeTagline", "T Change Tagline"},                                      // 323
    {"EditHeader", "H Edit Header"},                                            // 324
    {"ScanGroup", "G Scan Group"},                                              // 325
    {"QWKPacket326", " QWK Packet "},                                           // 326
    {"QWKPacket327", "Q QWK Packet"},                                           // 327
    {"SOUPPacket328", " SOUP Packet "},                                         // 328
    {"SOUPPacket329", "S SOUP Packet"},                                         // 329
    {"Import330", "I Import"},                                                  // 330
    {"Export", "E Export"},                                                     // 331
    {"ScanPM", " Scan PM "},                                                    // 332
    {"Taglines333", "g Taglines"},                                              // 333
    {"HonorReceiptRequest", " Honor receipt request? "},                        // 334
    {"YesSendAReceiptMsg", "Y Yes, send a receipt msg "},                       // 335
    {"NoIgnoreTheRequest", "N No, ignore the request  "},                       // 336
    {"TheSenderOfThisMessage",
     " The sender of this message requests confirmation of receipt (CFM) "},               // 337
    {"Msg338", "msg"},                                                                     // 338
    {"Msgs339", "msgs"},                                                                   // 339
    {"Personal", "personal"},                                                              // 340
    {"Grp", "Grp"},                                                                        // 341
    {"FoundPersonalMailInArea", " Found %u personal mail%s in %u area%s "},                // 342
    {"NoPersonalMailFound", " No personal mail found "},                                   // 343
    {"ESCExitsOtherKeysTries", "ESC exits. Other keys: Tries to continue"},                // 344
    {"SpellChecker", "SpellChecker: %s"},                                                  // 345
    {"Ins", " Ins "},                                                                      // 346
    {"FilelistFrom", "Filelist from %s"},                                                  // 347
    {"Initializing", "Initializing ..."},                                                  // 348
    {"Checking", "Checking"},                                                              // 349
    {"LockShareCapability", "%s Lock/Share Capability"},                                   // 350
    {"PressAltF1ToTurn", " Press Alt-F1 to turn off this window "},                        // 351
    {"Taglines352", " Taglines "},                                                         // 352
    {"ChangeDefaultTagline", "Change Default Tagline"},                                    // 353
    {"NoTaglinesDefinedPressKey", " No taglines defined. Press key "},                     // 354
    {"Charsets", " Charsets "},                                                            // 355
    {"ChangeDefaultImportCharset", "Change Default Import Charset"},                       // 356
    {"NoXLATIMPORTSDefinedPress", " No XLATIMPORT's defined. Press key "},                 // 357
    {"NA", "n/a"},                                                                         // 358
    {"Written", "Written"},                                                                // 359
    {"Arrived", "Arrived"},                                                                // 360
    {"Received", "Received"},                                                              // 361
    {"UnableToAccessTheNodelist", " Unable to access the nodelist or index files "},       // 362
    {"NodelistMissing", "Nodelist missing:"},                                              // 363
    {"NodelistOutOfDate", "Nodelist out of date:"},                                        // 364
    {"Replylinker", "Replylinker: %s"},                                                    // 365
    {"EnterMsgno", " Enter msgno "},                                                       // 366
    {"WaitUudecodingTheCurrentMess", " Wait - uudecoding the current message "},           // 367
    {"CompletedUudecodeOf", " Completed uudecode of %s "},                                 // 368
    {"CouldNotFindAnythingTo", " Could not find anything to uudecode in this message "},   // 369
    {"InvalidPathForUudecodingFile", " Invalid path for uudecoding - file not written "},  // 370
    {"GeneratingPATHReport", " Generating PATH report "},                                  // 371
    {"ErrorInSOUPFile", " Error in SOUP file %s "},                                        // 372
    {"WARNINGThisMessageIsAlready", " WARNING: This message is already sent! "},           // 373
    {"WaitIsLocked", " Wait: %s is locked "},                                              // 374
    {"RetryPressESCToExit", "%s retry (%lu). Press ESC to exit Vireon."},                  // 375
    {"Lock", "Lock"},                                                                      // 376
    {"Open", "Open"},                                                                      // 377
    {"EnterNameOfSemaphoreFile", " Enter name of semaphore file to touch "},               // 378
    {"UseHeaderNO", "H Use Header: NO  "},                                                 // 379
    {"UseHeaderYES", "H Use Header: YES "},                                                // 380
    {"Clipboard", "C Clipboard "},                                                         // 381
    {"SelectMark", " Select Mark "},                                                       // 382
    {"EditMarkDescription", " Edit Mark Description "},                                    // 383
    {"MessagesAreMarked", " %s Messages Are Marked "},                                     // 384
    {"DropMsgMarks", " Drop Msg Marks "},                                                  // 385
    {"DropAll", "A Drop All       "},                                                      // 386
    {"DropMarked", "M Drop Marked    "},                                                   // 387
    {"DropCurrent", "C Drop Current   "},                                                  // 388
    {"NoDropESC", "N No Drop / ESC  "},                                                    // 389
    {"CatchUpAreas", " Catch-Up Areas "},                                                  // 390
    {"CatchAll", "A Catch All      "},                                                     // 391
    {"CatchMarked", "M Catch Marked   "},                                                  // 392
    {"CatchCurrent", "C Catch Current  "},                                                 // 393
    {"NoCatchESC", "N No Catch / ESC "},                                                   // 394
};
// The entries run from slot 0 to slot 394, so kLanguageSlots has to be 395. Adding an entry
// without raising the constant stops the build here, before a loop over kLanguageSlots could miss
// the entry or run past the table.
static_assert(std::size(kDefaults) == kLanguageSlots);

// Two ids with one hash would leave a slot that no file can reach, and the
// end record's hash must stay free.
static_assert([] {
    // The hashes are collected in a scratch array because the check needs them sorted, while
    // kDefaults has to stay in slot order.
    std::array<std::uint16_t, kLanguageSlots> h{};
    // The same keyword_hash that ProcessLine applies to an id from a file is used here, so a clash
    // found by the compiler is just the clash a reader would meet.
    for (std::size_t i = 0; i < kLanguageSlots; ++i) h[i] = keyword_hash(kDefaults[i].id);
    // After sorting, equal hashes stand next to each other, so comparing neighbours finds any pair
    // of them. If the build stops here after a new entry, another id for that entry is the cure.
    std::sort(h.begin(), h.end());
    for (std::size_t i = 1; i < kLanguageSlots; ++i)
        if (h[i - 1] == h[i]) return false;
    // The end record is told from the others by its hash alone. CompiledImage stops at it, so a
    // text whose id had that hash would cut the compiled file short.
    return h.back() != kLanguageEndHash;
}());

// The records sorted by id hash, the end record last: made by the compiler.
constexpr std::array<LanguageRecord, kLanguageSlots + 1> kSortedRecords = [] {
    // One place more than there are slots, for the end record. The whole array is worked out at
    // compile time, so no sorting is done at start-up and the table needs no initialisation order.
    std::array<LanguageRecord, kLanguageSlots + 1> r{};
    for (std::size_t k = 0; k < kLanguageSlots; ++k)
        r[k] = {keyword_hash(kDefaults[k].id), static_cast<std::uint16_t>(k), kDefaults[k].text};
    // The end record's place is left out of the sort. The order of equal hashes is no concern, as
    // the assertion above has ruled them out. Each record carries its slot number, which is how a
    // sorted position leads back to the entry in kDefaults.
    std::sort(
        r.begin(), r.begin() + kLanguageSlots,
        [](const LanguageRecord& a, const LanguageRecord& b) { return a.id_hash < b.id_hash; });
    // The end record has no text and its slot number 0 means nothing, so loops over the records
    // must stop before using either of them.
    r[kLanguageSlots] = {kLanguageEndHash, 0, nullptr};
    // LanguageTable::find searches this order by bisection and the compiled file stores its texts
    // in it, so both depend on the sort above.
    return r;
}();

// strftime-style formats of the date module; their conversions may be
// reordered freely, so they are not held to the printf rule.
constexpr std::size_t kTimeFormatSlots[] = {311, 312, 313, 318};

// Longest piece of a line that ReadTextLines hands over for the configured language file at
// start-up.
constexpr std::size_t kStartupLineRoom = 1023;
// The shorter limit for files loaded by LoadLanguage. A line that fits at start-up may therefore
// be split here: one of 300 characters stays whole there but comes as pieces of 255 and 45 here.
constexpr std::size_t kRuntimeLineRoom = 255;

// Slots found here skip both the width check and the argument comparison. A date or time format
// added to the defaults must be entered in kTimeFormatSlots too, or the printf rule will be
// applied to it and its replacements refused.
bool IsTimeFormatSlot(std::size_t slot) {
    return std::find(std::begin(kTimeFormatSlots), std::end(kTimeFormatSlots), slot) !=
           std::end(kTimeFormatSlots);
}

// A width or precision of four digits or more pads every use of the text
// (a status line redrawn per key) to megabytes; no screen needs one.
constexpr std::size_t kMaxFormatDigits = 3;

// The argument kinds a printf format consumes, one letter per argument;
// nullopt for a format that could not be used safely (%n, an unknown or
// unfinished conversion, a width or precision of more than three digits).
std::optional<std::string> PrintfArguments(std::string_view f) {
    // One letter is added for each argument in the order printf would fetch it. "Edit %i,%i. %s"
    // gives "iis" and "Your Msg Contains %i%% Quotes%s" gives "is". Two formats with equal strings
    // can thus be called with the same argument list.
    std::string kinds;
    // A text without a percent sign takes no arguments, which is an empty string and not nullopt;
    // most of the screen texts end here.
    if (f.find('%') == std::string_view::npos) return kinds;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // Plain characters are passed over. At a percent sign the body moves i along flags, width,
        // precision and length up to the conversion letter, and the loop's own step then leaves
        // that letter behind.
        if (f[i] != '%') continue;
        // A percent sign as the last character starts a conversion that has no letter, so the
        // whole format is refused.
        if (++i >= f.size()) return std::nullopt;
        // A doubled percent sign prints one and fetches no argument, so it adds no letter.
        if (f[i] == '%') continue;
        while (i < f.size() && std::string_view("-+ #0'").find(f[i]) != std::string_view::npos) ++i;
        // A star takes the width from the argument list, as an int that comes before the value
        // itself. "%*s" therefore gives "is" and does not agree with "%s".
        if (i < f.size() && f[i] == '*') {
            kinds += 'i';
            ++i;
        }
        // A leading zero has already been taken as a flag, so "%08u" counts one digit here. A
        // width of 999 passes, while 1000 has four digits and refuses the format.
        std::size_t digits = 0;
        while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i, ++digits;
        if (digits > kMaxFormatDigits) return std::nullopt;
        // The precision follows the same pattern as the width: a star fetches an int, digits are
        // counted against the same limit, and a lone point without digits is allowed.
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (i < f.size() && f[i] == '*') {
                kinds += 'i';
                ++i;
            }
            // The count starts anew, so width and precision may have three digits each.
            digits = 0;
            while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i, ++digits;
            if (digits > kMaxFormatDigits) return std::nullopt;
        }
        // The length letters are gathered as a string, since "l" and "ll" differ in the size of
        // the argument. Combinations that no branch below names, such as "hl", end in a refusal.
        std::string length;
        while (i < f.size() && std::string_view("hlLqjzt").find(f[i]) != std::string_view::npos)
            length += f[i++];
        // The text ended before a conversion letter came, as in "%-5" or "%l"; reading f[i] would
        // go past its end.
        if (i >= f.size()) return std::nullopt;
        const char c = f[i];
        // Signed, unsigned, hexadecimal and character conversions share a letter when their
        // arguments have the same size, so a translation may write %d where the default has %u.
        // The short forms h and hh count as int, because variadic arguments are widened to int.
        if (std::string_view("diouxXc").find(c) != std::string_view::npos) {
            if (length.empty() || length == "h" || length == "hh")
                kinds += 'i';
            else if (length == "l")
                kinds += 'l';
            else if (length == "ll" || length == "q")
                kinds += 'q';
            else if (length == "z" || length == "j" || length == "t")
                kinds += 'z';
            else
                return std::nullopt;
        } else if (std::string_view("eEfFgGaA").find(c) != std::string_view::npos) {
            // A float is passed as a double, so "%f" and "%lf" are the same kind; "%Lf" fetches a
            // long double and has a letter of its own.
            if (length.empty() || length == "l")
                kinds += 'd';
            else if (length == "L")
                kinds += 'D';
            else
                return std::nullopt;
        } else if (c == 's' && length.empty()) {
            // A string is a kind of its own, which matters most: a number fetched as %s would be
            // used as an address. With a length letter, as in "%ls", the format is refused.
            kinds += 's';
        } else if (c == 'p' && length.empty()) {
            kinds += 'p';
        } else {
            // Whatever is left is refused: %n, which writes through its argument, letters that are
            // not known, and s or p with a length letter.
            return std::nullopt;
        }
    }
    // Reached when each conversion was understood. The result is compared as a whole, so the order
    // counts too: "%s %u" gives "si" and does not agree with "%u %s", which gives "is".
    return kinds;
}

// Takes off one mark at either end, single or double. Quotes are what keeps blanks at the ends of
// a text: ProcessLine trims a bare line, while " Import " written in quotes keeps its blanks. The
// result is a view into the same characters, so it lives no longer than the argument's text.
std::string_view StripQuotes(std::string_view t) {
    // At least two characters are needed, or a lone quote mark would count as both the opening and
    // the closing one and the length would wrap below zero.
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') &&
        (t.back() == '"' || t.back() == '\''))
        return t.substr(1, t.size() - 2);
    return t;
}

// Builds the result in one pass from left to right. What was put in is not searched again, so a
// replacement that contains the searched text cannot make the loop run on.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    // An empty search text is found at every position without moving done forward, so the loop
    // below would not end.
    if (from.empty()) return;
    std::string out;
    std::size_t done = 0;
    // The done mark is the first character of s not yet copied. Each round copies the stretch
    // before the match, adds the replacement and moves done behind the match, from where the next
    // search starts.
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, done)) {
        out.append(s, done, p - done);
        out.append(to);
        done = p + from.size();
    }
    // The searched text has at least one character, so done is still 0 only when nothing was
    // found, and s is then left untouched.
    if (done == 0) return;
    out.append(s, done);
    s = std::move(out);
}

// Lines of a text file as other programs write it: CR LF, LF or lone CR, a
// trailing ^Z ignored; a longer line than room is taken in pieces.
bool ReadTextLines(const std::string& path, int share, std::size_t room,
                   std::vector<std::string>& lines) {
    // Opened in binary, so that the C library changes no line ends and the loop below sees each CR
    // and LF itself. False is returned only when the file cannot be opened; an empty file gives
    // true and adds no lines.
    std::FILE* f = fsopen(path, "rb", share);
    if (!f) return false;
    std::string data;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
    // One ^Z at the very end is dropped before the lines are split, so that it does not turn up as
    // a line or as part of the last text.
    if (!data.empty() && data.back() == 0x1A) data.pop_back();
    // The loop keeps start at the first character not yet handed out. "a\r\n\r\nb" gives "a", an
    // empty line and "b": empty lines are kept because the caller counts lines for its messages.
    std::size_t start = 0;  // where the line being read begins
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(data, start, i - start);
            // Steps over the LF of a CR LF pair. Without this the pair would count as two line
            // ends, and the line numbers in the messages would run at double speed.
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            start = i + 1;
        } else if (i + 1 - start == room) {
            // The piece now holds room characters, the current one included, so the next piece
            // starts right behind it.
            lines.emplace_back(data, start, room);
            start = i + 1;
        }
    }
    // The last line may lack a line end. When the data stops with one, start equals the size and
    // no empty line is added.
    if (start < data.size()) lines.emplace_back(data, start);
    return true;
}

// LoadLanguage does not test cfg before it reads a file, so the share mode needs a value of its
// own for the time when there is no configuration.
int ShareMode() {
    return cfg ? cfg->paths.share_mode : 0x40;
}

// Tells ProcessLine and Report which reader is at work: ReadLanguageFile at start-up or
// LoadLanguage while the program runs. It decides where messages go and whether they end in a full
// stop; the handling of the texts is the same.
enum class Reader { startup, runtime };

// At start-up a message goes to the configuration's error report. At run time it goes to the
// notice function, with a beep unless sound is muted, and is counted here directly.
void Report(Reader mode, const std::string& text) {
    if (mode == Reader::startup) {
        CfgError(text, true);
        return;
    }
    // The notice function may be unset; the beep and the error count below still happen then. The
    // added blanks keep the text off the window's borders, as in the built-in notices.
    if (language_notice) language_notice(" " + text + " ");
    if (!StartOpts.mute) beep();
    ++CfgErrorCount;
}

// Handles one line of the form "id text". "ImportFile  \"Datei\"" is split into the id and the
// quoted text, the id is hashed in capitals, and SetLanguageText decides whether the text is
// taken. A line that is refused leaves its slot as it was, and reading goes on with the next one.
void ProcessLine(std::string_view line, const std::string& file, unsigned line_no, Reader mode) {
    // Control characters count as blanks here, as they do at the end of the line and between id
    // and text.
    std::size_t b = 0;
    while (b < line.size() && static_cast<unsigned char>(line[b]) < 33) ++b;
    line.remove_prefix(b);
    // An entry must start with an ASCII letter. Empty lines and lines that begin with a mark such
    // as ";" or "#" are passed over without a message, so they can serve as comments. The test
    // against 127 is needed because isalpha may accept accented letters in some locales.
    if (line.empty() || !std::isalpha(static_cast<unsigned char>(line.front())) ||
        static_cast<unsigned char>(line.front()) > 127)
        return;
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
    // The id ends at the first blank or control character. A line with an id and nothing more
    // gives an empty text, which is a proper value for slots whose default takes no arguments.
    std::size_t e = 0;
    while (e < line.size() && static_cast<unsigned char>(line[e]) > ' ') ++e;
    std::string id(line.substr(0, e));
    std::string_view rest = line.substr(e);
    while (!rest.empty() && static_cast<unsigned char>(rest.front()) < 33) rest.remove_prefix(1);
    std::string text(rest);
    // The escapes are turned into characters before SetLanguageText strips the outer quotes. So
    // "\"Yes\"" in quotes loses its backslashes here and its outer pair there, and the inner
    // quotes stay in the text.
    ReplaceAll(text, "\\n", "\n");
    ReplaceAll(text, "\\r", "\r");
    ReplaceAll(text, "\\\"", "\"");
    // Capitals give all spellings of an id one hash, whatever case the file uses. The messages
    // below show the id in capitals for the same reason.
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    char msg[400];
    // A result of 0 needs no message. The three negative codes each have a message below, so a new
    // code in SetLanguageText needs a branch here, or such lines would be dropped in silence.
    const int r = SetLanguageText(keyword_hash(id), text);
    if (r == -1) {
        // Reported at start-up always; at run time only when asked for ("-D").
        if (mode == Reader::runtime && StartOpts.old_keywords) return;
        // The id is cut to 200 characters so that a long word leaves room for the rest of the
        // message; snprintf cuts whatever still goes beyond the buffer.
        std::snprintf(msg, sizeof msg, "%s line %u: \"%.200s\" is obsolete or unknown%s",
                      file.c_str(), line_no, id.c_str(), mode == Reader::startup ? "." : "");
        Report(mode, msg);
    } else if (r == -2) {
        std::snprintf(
            msg, sizeof msg,
            "%s line %u: \"%.200s\" takes other values than its built-in text, which is kept%s",
            file.c_str(), line_no, id.c_str(), mode == Reader::startup ? "." : "");
        Report(mode, msg);
    } else if (r == -3) {
        std::snprintf(msg, sizeof msg,
                      "%s line %u: \"%.200s\" has a width or precision of more than %zu digits, "
                      "its built-in text is kept%s",
                      file.c_str(), line_no, id.c_str(), kMaxFormatDigits,
                      mode == Reader::startup ? "." : "");
        Report(mode, msg);
    }
}

// The compiled file: the build stamp, then every slot's text in the order of
// the sorted table, each ended by a zero byte.
std::string CompiledImage() {
    // The stamp comes first, so that LoadCompiled can turn down a foreign file before it looks at
    // the texts. With the stamp the file has kLanguageSlots + 1 parts.
    std::string out = LanguageCompiledStamp();
    out.push_back('\0');
    for (const LanguageRecord& r : language_table->records()) {
        // The end record belongs to no slot. Writing it would add a part, and LoadCompiled would
        // then refuse the file for its count.
        if (r.id_hash == kLanguageEndHash) break;
        // The text is added as a C string and thus ends at its first zero byte. No text can
        // therefore carry a zero byte into the file and shift the ones behind it.
        out += LanguageText(r.slot);
        out.push_back('\0');
    }
    return out;
}

// Fills every slot from a compiled file of this build; false, with nothing
// changed, when the file is missing, from another build, short, long or
// holds a text that the printf rule refuses.
bool LoadCompiled(const std::string& path) {
    // Read in binary, as the parts are told apart by zero bytes and may contain CR and LF. A
    // missing file is no error: the caller then reads the text file instead.
    std::FILE* f = fsopen(path, "rb", ShareMode());
    if (!f) return false;
    std::string data;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
    // The splitting loop depends on this test. With a last part that had no zero byte, find would
    // give npos, z + 1 would wrap to 0, and the loop would add parts without ever moving on.
    if (data.empty() || data.back() != '\0') return false;
    std::vector<std::string_view> parts;
    std::string_view rest(data);
    // Each round takes the characters up to the next zero byte. Two zero bytes in a row give an
    // empty part, which is how an empty text such as that of slot 95 is kept.
    while (!rest.empty()) {
        const std::size_t z = rest.find('\0');
        parts.push_back(rest.substr(0, z));
        rest.remove_prefix(z + 1);
    }
    // The count is 396: the stamp and 395 texts. It is tested first, so that parts[0] exists when
    // it is compared and parts[i + 1] exists in both loops below.
    if (parts.size() != kLanguageSlots + 1 || parts[0] != LanguageCompiledStamp()) return false;
    const auto records = language_table->records();
    // A text the same as its built-in one agrees with it (the tests hold every
    // built-in text to the rule).
    for (std::size_t i = 0; i < kLanguageSlots; ++i)
        if (parts[i + 1] != records[i].default_text &&
            !LanguageFormatAgrees(records[i].slot, parts[i + 1]))
            return false;
    // A second loop, run after every text has passed, keeps the promise that a refused file
    // changes nothing. Part i + 1 belongs to sorted record i, whose slot number says where the
    // text goes. The parts are views into data, but set_text copies or points at the default, so
    // nothing refers to data after the return.
    for (std::size_t i = 0; i < kLanguageSlots; ++i)
        language_table->set_text(records[i].slot, parts[i + 1]);
    return true;
}

// File names from the configuration and from LoadLanguage's callers are joined to the
// configuration's home directory, not to the current directory, which may change while the program
// runs.
std::string FullPath(std::string_view name) {
    return join_path_name(CfgHomeDir(), name);
}

}  // namespace

// The index in the span is the slot number. The entries have static storage, so the span and its
// texts stay valid for the whole run.
std::span<const LanguageDefault> LanguageDefaults() {
    return kDefaults;
}

// All slots start empty, with neither a text of their own nor a pointer to a default. The number
// of slots stays the same from here on; clearing empties slots but removes none.
LanguageTable::LanguageTable() : slots_(kLanguageSlots) {}

// The span includes the end record. A loop over it has to stop at kLanguageEndHash, as
// CompiledImage does, or count to kLanguageSlots, as LoadCompiled does.
std::span<const LanguageRecord> LanguageTable::records() const {
    return kSortedRecords;
}

// A binary search over the sorted records: with 395 of them it takes about nine comparisons. Null
// means that no id has this hash. The record found points into the constant table, so it stays
// valid when the texts change.
const LanguageRecord* LanguageTable::find(std::uint16_t hash) const {
    // The end is set before the end record, so that a search for its hash finds nothing and its
    // null text is not handed out.
    const auto begin = kSortedRecords.begin(), end = begin + kLanguageSlots;
    // A hash below the first or above the last record cannot be in the table. The table is never
    // empty, so end[-1] is a real record.
    if (hash < begin->id_hash || hash > end[-1].id_hash) return nullptr;
    auto it = std::lower_bound(
        begin, end, hash, [](const LanguageRecord& r, std::uint16_t h) { return r.id_hash < h; });
    // The search gives the first record whose hash is not below the one asked for, which may be a
    // neighbour, so equality has to be tested as well.
    return it != end && it->id_hash == hash ? &*it : nullptr;
}

// Null for a slot that is empty or out of range; LanguageText relies on this to fall back to the
// default. The pointer may belong to the slot's own string, so it should not be kept across a call
// that sets or clears the slot or frees the table.
const char* LanguageTable::text(std::size_t slot) const {
    if (slot >= kLanguageSlots) return nullptr;
    const Slot& s = slots_[slot];
    // A text of its own comes before the default, which is why set_text has to drop the old one
    // when it goes back to the default.
    return s.own ? s.own->c_str() : s.builtin;
}

// Stores the text without any check of its format. Texts from files have to come through
// SetLanguageText or LoadCompiled, which hold them to the printf rule first. A slot number out of
// range is ignored.
void LanguageTable::set_text(std::size_t slot, std::string_view text) {
    if (slot >= kLanguageSlots) return;
    Slot& s = slots_[slot];
    // The built-in text is the usual one: it is pointed at, not copied.
    if (text == kDefaults[slot].text) {
        // After either branch just one of the two members is set. Left in place, the old string
        // would still be returned by text(), and the slot would not go back to its default.
        s.own.reset();
        s.builtin = kDefaults[slot].text;
    } else {
        // The caller's characters are copied, so a view into a line buffer or into the compiled
        // file's data may end after the call.
        s.own = std::string(text);
        s.builtin = nullptr;
    }
}

// Makes the slot empty, which differs from setting it to its default: text() gives null
// afterwards, while LanguageText still gives the default.
void LanguageTable::clear_text(std::size_t slot) {
    if (slot < kLanguageSlots) slots_[slot] = Slot();
}

// Puts an empty slot in the place of each one and keeps their number, so slot numbers remain valid
// indexes. Pointers taken earlier from texts of their own are no longer good.
void LanguageTable::clear_all() {
    for (auto& s : slots_) s = Slot();
}

// Replaces any table there was, so all texts set before are gone, and so is a table pointer that
// LoadLanguage returned earlier. The readers call it when they find no table.
void InitLanguageTable() {
    static bool registered = false;
    delete language_table;
    language_table = new LanguageTable();
    // This text is in its slot from the start. The others stay empty until a reader fills them,
    // and LanguageText answers with the defaults meanwhile.
    language_table->set_text(kLanguageOutOfMemory, kDefaults[kLanguageOutOfMemory].text);
    // The exit routine frees whatever table is current, so one registration is enough however
    // often the table is made anew.
    if (!registered) {
        registered = true;
        RegisterExitRoutine(FreeLanguageTable);
    }
}

// Can be called more than once and without a table, as deleting a null pointer does nothing. The
// date module's names go as well, since they were set from this table's texts.
void FreeLanguageTable() {
    delete language_table;
    // With the pointer at null, LanguageText goes on with the defaults, so exit routines that run
    // later can still show texts.
    language_table = nullptr;
    clear_time_names();
}

// Gives a usable string in every case, so callers can pass the result on without a test: the
// slot's text, else its default, else an empty string for a number out of range.
const char* LanguageText(std::size_t slot) {
    if (slot >= kLanguageSlots) return "";
    if (language_table) {
        if (const char* t = language_table->text(slot)) return t;
    }
    return kDefaults[slot].text;
}

// Tells whether text can stand in for the slot's default in a printf call with the same arguments.
// For slot 88, "Reading Msg %u of %u", "Nachricht %u von %u" agrees with "ii", while a text with
// one %u or with none does not. A slot number out of range agrees with nothing.
bool LanguageFormatAgrees(std::size_t slot, std::string_view text) {
    if (slot >= kLanguageSlots) return false;
    // The time formats have to leave before the comparison: %H is no printf conversion, so
    // PrintfArguments refuses even their built-in texts and nothing would ever agree.
    if (IsTimeFormatSlot(slot)) return true;
    const auto want = PrintfArguments(kDefaults[slot].text);
    const auto got = PrintfArguments(text);
    // Both sides must have been understood. Two refused formats do not count as equal, so a
    // default that PrintfArguments cannot read could not be replaced at all.
    return want && got && *want == *got;
}

// Looks at widths and precisions alone, so that SetLanguageText can report them apart from wrong
// arguments. "%-10.1000s" has two digits of width and four of precision and gives false. Other
// mistakes, such as an unfinished conversion, pass here and are left to LanguageFormatAgrees.
bool FormatWidthsFit(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (++i >= text.size()) break;
        if (text[i] == '%') continue;
        // Flags are skipped with the same set of characters as in PrintfArguments. The two must be
        // kept alike, or they would begin counting digits at different places.
        while (i < text.size() &&
               std::string_view("-+ #0'").find(text[i]) != std::string_view::npos)
            ++i;
        // The first round reads the width and the second the precision.
        for (int part = 0; part < 2; ++part) {
            if (i < text.size() && text[i] == '*') ++i;
            std::size_t digits = 0;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                ++i, ++digits;
            if (digits > kMaxFormatDigits) return false;
            // The second round is the last one, and it is reached only when a point follows the
            // width.
            if (part == 1 || i >= text.size() || text[i] != '.') break;
            ++i;
        }
        // After "%5d" i stands on the "d"; one step back and the loop's step forward bring it
        // there again. A percent sign in that place is thus still seen as the start of a
        // conversion.
        --i;  // the conversion letter is looked at as plain text
    }
    return true;
}

// The single way in for texts read from a language file. Gives 0 when the text was taken, -1 for
// an unknown id or without a table, -2 when the arguments differ from the default's and -3 for a
// width or precision that is too long. On a negative result the slot keeps what it had.
int SetLanguageText(std::uint16_t hash, std::string_view text) {
    if (!language_table) return -1;
    const LanguageRecord* r = language_table->find(hash);
    if (!r) return -1;
    // The quotes go first, so that the checks and the comparison with the default in set_text see
    // the text as it will be shown.
    text = StripQuotes(text);
    // Has to come before the next test: PrintfArguments refuses long widths too, so in the other
    // order they would be reported as -2, with a message about wrong values.
    if (!IsTimeFormatSlot(r->slot) && !FormatWidthsFit(text)) return -3;
    if (!LanguageFormatAgrees(r->slot, text)) return -2;
    language_table->set_text(r->slot, text);
    return 0;
}

// Ties a compiled file to one build of the program. A new build may have other ids, slots or
// defaults, and the texts are stored without their ids, so a file from another build could put
// them in the wrong slots. CompiledImage writes this stamp and LoadCompiled compares it as a
// whole.
std::string LanguageCompiledStamp() {
    return std::string("VRNLANG ") + ProgramBuildDate() + " " + ProgramBuildTime() + " " +
           std::to_string(kLanguageSlots);
}

// Gives 0 when the compiled texts were used or there is no configuration, and 1 when the slots
// were built anew from the defaults and the text file. After a 1 the record of the source in cfg
// has changed too, so the configuration has something new to store.
int ReadLanguageFile(int force) {
    if (!language_table) InitLanguageTable();
    // Without a configuration the file names are not known. The table exists by now, and its empty
    // slots are answered from the defaults.
    if (!cfg) return 0;
    const std::string text_path = FullPath(cfg->paths.lang_file);
    const std::string compiled = FullPath(cfg->paths.lang_compiled);
    // The compiled file is used when nobody forces a reading, the configured path is the one
    // recorded last time and that file has not changed. LoadCompiled stands last because it fills
    // the table as a side effect, which must not happen when one of the other tests fails.
    if (force == 0 && !text_path.empty() && cfg->language_source.path == text_path &&
        !CfgFileChanged(cfg->language_source) && LoadCompiled(compiled)) {
        // LoadCompiled fills the table alone, so the day and month names have to be passed on here
        // as well as after a full reading.
        CopyNamesToDateModule();
        return 0;
    }

    // Texts a previous file set but this one does not name go back to their defaults.
    language_table->clear_all();
    std::vector<std::string> lines;
    if (!text_path.empty() && ReadTextLines(text_path, ShareMode(), kStartupLineRoom, lines)) {
        AddCfgFile(text_path, 0);
        if (!StartOpts.quiet) CfgConsole("* Reading " + text_path);
        // Messages name the file without its directory, which keeps them short.
        const std::string file = base_name(text_path.c_str());
        unsigned line_no = 0;
        // Lines are counted from 1, empty and comment lines included, to match what an editor
        // shows. An id that appears twice keeps the later text, provided that it was accepted.
        for (const std::string& line : lines) ProcessLine(line, file, ++line_no, Reader::startup);
    }
    // Also a missing file is recorded, so that the next start uses the cache.
    cfg->language_source = StampCfgSource(text_path);
    // Fills the slots that the file did not name or whose text was refused, so that afterwards
    // each slot has a text. The defaults are pointed at, so this costs no copies.
    for (std::size_t k = 0; k < kLanguageSlots; ++k)
        if (!language_table->has_text(k)) language_table->set_text(k, kDefaults[k].text);
    // A cache that cannot be written only means the text is read again next time.
    if (!compiled.empty()) pfile::write_file_atomic(compiled, std::string_view(CompiledImage()));
    CopyNamesToDateModule();
    return 1;
}

// Lays a further file over the texts in use: slots that it does not name keep their present text,
// as nothing is cleared first. Null means that the file could not be read, and the texts are then
// unchanged. Refused lines are reported but do not make the call fail. The table returned is the
// shared one and must not be deleted by the caller.
LanguageTable* LoadLanguage(std::string_view name) {
    if (!language_table) InitLanguageTable();
    const std::string path = FullPath(name);
    std::vector<std::string> lines;
    if (path.empty() || !ReadTextLines(path, ShareMode(), kRuntimeLineRoom, lines)) return nullptr;
    const std::string file(name);
    unsigned line_no = 0;
    for (const std::string& line : lines) ProcessLine(line, file, ++line_no, Reader::runtime);
    // The file may have brought new day or month names, so the date module gets them again. The
    // compiled file is not written here; it holds the texts of the configured file.
    CopyNamesToDateModule();
    return language_table;
}

// Blocks the caller until the wait for a key is over, with the text on the screen meanwhile.
void ShowLanguageNotice(std::string_view text) {
    // A view need not end in a zero byte, so it is copied into a string that can be passed on as a
    // C string and lives until the window call has returned.
    const std::string shown(text);
    ShowInfoWindow(shown.c_str());
    kbd_wait_key(10000);
    ShowInfoWindow(nullptr);
}

// The first slots are the day and month names, and their slot numbers are used as the date
// module's own indexes. Their order in kDefaults is therefore fixed: slot 0 is the short name of
// Sunday and slot 14 that of January. Must be called again after these slots change.
void CopyNamesToDateModule() {
    for (std::size_t k = 0; k < kLanguageDateNames; ++k)
        set_time_name(static_cast<int>(k), LanguageText(k));
}
