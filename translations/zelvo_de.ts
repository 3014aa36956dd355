<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Artwork</name>
    <message>
        <source>Flash Video To Desktop Software</source>
        <translation>Flash-Videos auf den Desktop</translation>
    </message>
    <message>
        <source>Download, convert and play Flash video</source>
        <translation>Flash-Videos herunterladen, konvertieren und abspielen</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Cannot create the autostart folder for %1</source>
        <translation>Der Autostart-Ordner für %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cannot write the autostart entry %1</source>
        <translation>Der Autostart-Eintrag %1 kann nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Downloads, converts and plays videos from video-sharing web sites.</source>
        <translation>Lädt Videos von Videoportalen herunter, konvertiert und spielt sie ab.</translation>
    </message>
    <message>
        <source>A video file to play, or the address of a video&apos;s web page to download. A running Zelvo takes them over.</source>
        <translation>Eine Videodatei zum Abspielen oder die Adresse der Webseite eines Videos zum Herunterladen. Ein laufendes Zelvo übernimmt sie.</translation>
    </message>
</context>
<context>
    <name>ConverterTarget</name>
    <message>
        <source>AVI video</source>
        <translation>AVI-Video</translation>
    </message>
    <message>
        <source>MPEG video</source>
        <translation>MPEG-Video</translation>
    </message>
    <message>
        <source>WMV video</source>
        <translation>WMV-Video</translation>
    </message>
    <message>
        <source>MOV video</source>
        <translation>MOV-Video</translation>
    </message>
    <message>
        <source>MP4 video</source>
        <translation>MP4-Video</translation>
    </message>
    <message>
        <source>3GP video</source>
        <translation>3GP-Video</translation>
    </message>
    <message>
        <source>PSP video</source>
        <translation>PSP-Video</translation>
    </message>
    <message>
        <source>WEBM video</source>
        <translation>WEBM-Video</translation>
    </message>
    <message>
        <source>MP3 (audio only)</source>
        <translation>MP3 (nur Audio)</translation>
    </message>
    <message>
        <source>Audio track as it is</source>
        <translation>Tonspur unverändert</translation>
    </message>
</context>
<context>
    <name>EngineError</name>
    <message>
        <source>Cannot find the converter (ffmpeg)! Please install the &quot;ffmpeg&quot; package and start Zelvo again.</source>
        <translation>Der Konverter (ffmpeg) wurde nicht gefunden! Bitte installieren Sie das Paket „ffmpeg“ und starten Sie Zelvo neu.</translation>
    </message>
    <message>
        <source>Cannot extract direct video URL!</source>
        <translation>Die direkte Video-URL kann nicht ermittelt werden!</translation>
    </message>
    <message>
        <source>can not extract URL</source>
        <translation>URL nicht ermittelbar</translation>
    </message>
    <message>
        <source>could not find the video&apos;s address on the page</source>
        <translation>die Adresse des Videos wurde auf der Seite nicht gefunden</translation>
    </message>
    <message>
        <source>Cannot find content URL!</source>
        <translation>Die Inhalts-URL wurde nicht gefunden!</translation>
    </message>
    <message>
        <source>cannot find content URL</source>
        <translation>Inhalts-URL nicht gefunden</translation>
    </message>
    <message>
        <source>could not find the content address on the page</source>
        <translation>die Inhaltsadresse wurde auf der Seite nicht gefunden</translation>
    </message>
    <message>
        <source>Cannot connect to internet</source>
        <translation>Keine Verbindung zum Internet</translation>
    </message>
    <message>
        <source>no Internet connection</source>
        <translation>keine Internetverbindung</translation>
    </message>
    <message>
        <source>could not open the address (no connection, or a malformed address)</source>
        <translation>die Adresse konnte nicht geöffnet werden (keine Verbindung oder fehlerhafte Adresse)</translation>
    </message>
    <message>
        <source>The video could not be downloaded!</source>
        <translation>Das Video konnte nicht heruntergeladen werden!</translation>
    </message>
    <message>
        <source>download failed</source>
        <translation>Download fehlgeschlagen</translation>
    </message>
    <message>
        <source>the transfer failed (the server answered with an error, or the connection broke)</source>
        <translation>die Übertragung ist fehlgeschlagen (der Server hat mit einem Fehler geantwortet oder die Verbindung ist abgebrochen)</translation>
    </message>
    <message>
        <source>could not open the site&apos;s configuration document</source>
        <translation>das Konfigurationsdokument der Seite konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot write the video file!</source>
        <translation>Die Videodatei kann nicht geschrieben werden!</translation>
    </message>
    <message>
        <source>cannot write file</source>
        <translation>Datei nicht schreibbar</translation>
    </message>
    <message>
        <source>cannot write the video file (no permission, or the disk is full)</source>
        <translation>die Videodatei kann nicht geschrieben werden (keine Berechtigung oder Datenträger voll)</translation>
    </message>
    <message>
        <source>This video is protected and cannot be downloaded!</source>
        <translation>Dieses Video ist geschützt und kann nicht heruntergeladen werden!</translation>
    </message>
    <message>
        <source>protected</source>
        <translation>geschützt</translation>
    </message>
    <message>
        <source>the video is protected and cannot be downloaded</source>
        <translation>das Video ist geschützt und kann nicht heruntergeladen werden</translation>
    </message>
    <message>
        <source>This video&apos;s file is being downloaded by another program!</source>
        <translation>Die Datei dieses Videos wird gerade von einem anderen Programm heruntergeladen!</translation>
    </message>
    <message>
        <source>file in use</source>
        <translation>Datei in Gebrauch</translation>
    </message>
    <message>
        <source>the file is being downloaded by another process</source>
        <translation>die Datei wird gerade von einem anderen Prozess heruntergeladen</translation>
    </message>
    <message>
        <source>The server&apos;s certificate could not be verified!</source>
        <translation>Das Zertifikat des Servers konnte nicht überprüft werden!</translation>
    </message>
    <message>
        <source>untrusted certificate</source>
        <translation>nicht vertrauenswürdiges Zertifikat</translation>
    </message>
    <message>
        <source>the server&apos;s certificate could not be verified</source>
        <translation>das Zertifikat des Servers konnte nicht überprüft werden</translation>
    </message>
    <message>
        <source>no video found</source>
        <translation>kein Video gefunden</translation>
    </message>
    <message>
        <source>error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>no video found on the page</source>
        <translation>auf der Seite wurde kein Video gefunden</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>angehalten</translation>
    </message>
    <message>
        <source>; this stream needs ffmpeg: install it (apt install ffmpeg)</source>
        <translation>; dieser Stream braucht ffmpeg: Installieren Sie es (apt install ffmpeg)</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>Sorry! Error occured! Please contact the developers.
<byte value="xd"/>Error: %1</source>
        <translation>Entschuldigung! Ein Fehler ist aufgetreten! Bitte wenden Sie sich an die Entwickler.
<byte value="xd"/>Fehler: %1</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>FileFilters</name>
    <message>
        <source>AVI files (*.avi)</source>
        <translation>AVI-Dateien (*.avi)</translation>
    </message>
    <message>
        <source>MPEG files  (*.mpg)</source>
        <translation>MPEG-Dateien  (*.mpg)</translation>
    </message>
    <message>
        <source>WMV files (*.wmv)</source>
        <translation>WMV-Dateien (*.wmv)</translation>
    </message>
    <message>
        <source>MP4 files (*.mp4)</source>
        <translation>MP4-Dateien (*.mp4)</translation>
    </message>
    <message>
        <source>3GP files (*.3gp)</source>
        <translation>3GP-Dateien (*.3gp)</translation>
    </message>
    <message>
        <source>PSP files (*.psp)</source>
        <translation>PSP-Dateien (*.psp)</translation>
    </message>
    <message>
        <source>WEBM files (*.webm)</source>
        <translation>WEBM-Dateien (*.webm)</translation>
    </message>
    <message>
        <source>MP3 files (*.mp3)</source>
        <translation>MP3-Dateien (*.mp3)</translation>
    </message>
    <message>
        <source>Audio track (*.m4a *.ogg *.opus *.mp3 *.flac *.mka)</source>
        <translation>Tonspur (*.m4a *.ogg *.opus *.mp3 *.flac *.mka)</translation>
    </message>
    <message>
        <source>FLV files (*.flv);;Video files (*.flv *.mp4 *.m4v *.webm *.mkv *.mov *.avi *.wmv *.mpg *.mpeg *.3gp *.ts);;All files (*)</source>
        <translation>FLV-Dateien (*.flv);;Videodateien (*.flv *.mp4 *.m4v *.webm *.mkv *.mov *.avi *.wmv *.mpg *.mpeg *.3gp *.ts);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>KeptList</name>
    <message>
        <source>Cannot create the folder &quot;%1&quot;</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cannot create a file beside &quot;%1&quot;: %2</source>
        <translation>Neben „%1“ kann keine Datei angelegt werden: %2</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: %2</source>
        <translation>„%1“ kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot replace &quot;%1&quot;: %2</source>
        <translation>„%1“ kann nicht ersetzt werden: %2</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>%1 at byte %2</source>
        <translation>%1 bei Byte %2</translation>
    </message>
    <message>
        <source>not a download list</source>
        <translation>keine Downloadliste</translation>
    </message>
</context>
<context>
    <name>Notifications</name>
    <message>
        <source>Download finished</source>
        <translation>Download abgeschlossen</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Download fehlgeschlagen</translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation>Konvertierung abgeschlossen</translation>
    </message>
    <message>
        <source>Conversion failed</source>
        <translation>Konvertierung fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>QtMessageBoxes</name>
    <message>
        <source>Keep both</source>
        <translation>Beide behalten</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Skin index</source>
        <translation>Design-Nummer</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid whole number (setting &quot;%2&quot;)</source>
        <translation>„%1“ ist keine gültige ganze Zahl (Einstellung „%2“)</translation>
    </message>
    <message>
        <source>%1 %2 is out of range (setting &quot;%3&quot;)</source>
        <translation>%1 %2 liegt außerhalb des gültigen Bereichs (Einstellung „%3“)</translation>
    </message>
    <message>
        <source>%1 is out of range 0 to %2 (setting &quot;%3&quot;)</source>
        <translation>%1 liegt außerhalb des Bereichs 0 bis %2 (Einstellung „%3“)</translation>
    </message>
</context>
<context>
    <name>Sites</name>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
</context>
<context>
    <name>Skins</name>
    <message>
        <source>Light Windows</source>
        <translation>Windows hell</translation>
    </message>
    <message>
        <source>Windows Neutral</source>
        <translation>Windows neutral</translation>
    </message>
    <message>
        <source>Windows Vista</source>
        <translation>Windows Vista</translation>
    </message>
    <message>
        <source>Wood Skin</source>
        <translation>Holz</translation>
    </message>
    <message>
        <source>Office Style</source>
        <translation>Office-Stil</translation>
    </message>
</context>
<context>
    <name>SpeedMeter</name>
    <message>
        <source>%1 left</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
</context>
<context>
    <name>TAboutFrm</name>
    <message>
        <source>About Zelvo</source>
        <translation>Über Zelvo</translation>
    </message>
    <message>
        <source>Go to Zelvo Home Page!</source>
        <translation>Zur Zelvo-Homepage!</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Do you wanna know more? Go to -&gt; %1</source>
        <translation>Mehr erfahren? Besuchen Sie -&gt; %1</translation>
    </message>
    <message>
        <source>Zelvo Help</source>
        <translation>Zelvo-Hilfe</translation>
    </message>
    <message>
        <source>Read Zelvo Help</source>
        <translation>Zelvo-Hilfe lesen</translation>
    </message>
</context>
<context>
    <name>TAddFrm</name>
    <message>
        <source>ZElvo - Add </source>
        <translation>ZElvo - Hinzufügen </translation>
    </message>
    <message>
        <source>Video Name - will be used for downloaded filename</source>
        <translation>Videoname - wird als Dateiname verwendet</translation>
    </message>
    <message>
        <source>Video URL - URL of video to be downloaded</source>
        <translation>Video-URL - Adresse des herunterzuladenden Videos</translation>
    </message>
    <message>
        <source>Zelvo detected next site:  </source>
        <translation>Zelvo hat diese Seite erkannt:  </translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Please fill all the fields!</source>
        <translation>Bitte füllen Sie alle Felder aus!</translation>
    </message>
    <message>
        <source>The video name will be your video filename - so try to avoid incorrect symbols for files!</source>
        <translation>Der Videoname wird zum Dateinamen - vermeiden Sie daher Zeichen, die in Dateinamen nicht erlaubt sind!</translation>
    </message>
</context>
<context>
    <name>TConverterCore</name>
    <message>
        <source>Please select a file!</source>
        <translation>Bitte wählen Sie eine Datei aus!</translation>
    </message>
    <message>
        <source>Cannot convert now - downloading the file!</source>
        <translation>Konvertieren nicht möglich - die Datei wird gerade heruntergeladen!</translation>
    </message>
    <message>
        <source>Cannot convert - first need to download the file!</source>
        <translation>Konvertieren nicht möglich - die Datei muss zuerst heruntergeladen werden!</translation>
    </message>
    <message>
        <source>Cannot find the FLV file!</source>
        <translation>Die FLV-Datei wurde nicht gefunden!</translation>
    </message>
    <message>
        <source>The file %1 already exists. Replace it?</source>
        <translation>Die Datei %1 existiert bereits. Ersetzen?</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>Converting was completed!
%1</source>
        <translation>Die Konvertierung ist abgeschlossen!
%1</translation>
    </message>
    <message>
        <source>It was an error during converting!</source>
        <translation>Beim Konvertieren ist ein Fehler aufgetreten!</translation>
    </message>
    <message>
        <source>Converting was stopped.</source>
        <translation>Die Konvertierung wurde angehalten.</translation>
    </message>
</context>
<context>
    <name>TConverterPage</name>
    <message>
        <source>Flash video file path /locate FLV video file/</source>
        <translation>Pfad der Flash-Videodatei /FLV-Videodatei auswählen/</translation>
    </message>
    <message>
        <source>Load FLV ...</source>
        <translation>FLV laden ...</translation>
    </message>
    <message>
        <source>Convert video path</source>
        <translation>Pfad des konvertierten Videos</translation>
    </message>
    <message>
        <source>Save To ...</source>
        <translation>Speichern unter ...</translation>
    </message>
    <message>
        <source> Conversion Settings </source>
        <translation> Konvertierungseinstellungen </translation>
    </message>
    <message>
        <source> Convert To </source>
        <translation> Konvertieren in </translation>
    </message>
    <message>
        <source>Use the same quality as in the original flash file /Notice: this will increase file size/</source>
        <translation>Gleiche Qualität wie das Flash-Original /Hinweis: Die Datei wird dadurch größer/</translation>
    </message>
</context>
<context>
    <name>TDownloadList</name>
    <message>
        <source>Please select a video to download!</source>
        <translation>Bitte wählen Sie ein Video zum Herunterladen aus!</translation>
    </message>
    <message>
        <source>This video was downloaded yet!</source>
        <translation>Dieses Video wurde bereits heruntergeladen!</translation>
    </message>
    <message>
        <source>This video is downloading now! Notice: Video sites do not support resume downloading. The partly downloaded file is kept, and Download continues it.
<byte value="xd"/> Are you sure to stop download it now?</source>
        <translation>Dieses Video wird gerade heruntergeladen! Hinweis: Videoseiten unterstützen das Fortsetzen von Downloads nicht. Die teilweise heruntergeladene Datei bleibt erhalten, und „Herunterladen“ setzt sie fort.
<byte value="xd"/> Möchten Sie das Herunterladen jetzt wirklich anhalten?</translation>
    </message>
    <message>
        <source>The file %1 already exists. Replace it?</source>
        <translation>Die Datei %1 existiert bereits. Ersetzen?</translation>
    </message>
    <message>
        <source>queued</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>retry %1/%2</source>
        <translation>Versuch %1/%2</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>angehalten</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Heruntergeladen</translation>
    </message>
    <message>
        <source>error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>This video is downloading now! Are you sure to stop and delete this item?</source>
        <translation>Dieses Video wird gerade heruntergeladen! Möchten Sie es wirklich anhalten und diesen Eintrag löschen?</translation>
    </message>
    <message>
        <source>Some of the videos can be downloading now! Are you sure to stop and delete all the items?</source>
        <translation>Einige der Videos werden möglicherweise gerade heruntergeladen! Möchten Sie wirklich alle Einträge anhalten und löschen?</translation>
    </message>
    <message>
        <source>This video is in download list yet: 
<byte value="xd"/>Name: %1
<byte value="xd"/>URL: %2</source>
        <translation>Dieses Video ist bereits in der Downloadliste: 
<byte value="xd"/>Name: %1
<byte value="xd"/>URL: %2</translation>
    </message>
    <message>
        <source>Status(%)</source>
        <translation>Status(%)</translation>
    </message>
    <message>
        <source>Status(KB)</source>
        <translation>Status(KB)</translation>
    </message>
    <message>
        <source>Status(MB)</source>
        <translation>Status(MB)</translation>
    </message>
    <message>
        <source>Size(MB)</source>
        <translation>Größe(MB)</translation>
    </message>
    <message>
        <source>Size(KB)</source>
        <translation>Größe(KB)</translation>
    </message>
    <message>
        <source>parsing</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>extracting</source>
        <translation>Extraktion</translation>
    </message>
    <message>
        <source>Status (%)</source>
        <translation>Status (%)</translation>
    </message>
    <message>
        <source>Size (KB)</source>
        <translation>Größe (KB)</translation>
    </message>
    <message>
        <source>Please stop the download item before to edit the properties!</source>
        <translation>Bitte halten Sie den Download an, bevor Sie die Eigenschaften bearbeiten!</translation>
    </message>
    <message>
        <source>Cannot rename &quot;%1&quot; to &quot;%2&quot;: %3</source>
        <translation>„%1“ kann nicht in „%2“ umbenannt werden: %3</translation>
    </message>
    <message>
        <source>TXT files (*.txt)|*.txt|All files (*.*)|*.*</source>
        <translation>TXT-Dateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. %2</translation>
    </message>
    <message>
        <source>Cannot read file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht gelesen werden. %2</translation>
    </message>
</context>
<context>
    <name>TDownloaderPanel</name>
    <message>
        <source>Video Name</source>
        <translation>Videoname</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Get From</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>Add And Download Video </source>
        <translation>Video hinzufügen und herunterladen </translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Delete Item From List</source>
        <translation>Eintrag aus der Liste löschen</translation>
    </message>
    <message>
        <source>Down&amp;load</source>
        <translation>He&amp;runterladen</translation>
    </message>
    <message>
        <source>Start or Pause the downloading process</source>
        <translation>Herunterladen starten oder anhalten</translation>
    </message>
    <message>
        <source>&amp;Convert</source>
        <translation>&amp;Konvertieren</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Abspielen</translation>
    </message>
    <message>
        <source>Start/Stop</source>
        <translation>Starten/Anhalten</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Open containing folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Add...</source>
        <translation>Hinzufügen...</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Clear finished</source>
        <translation>Fertige entfernen</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not there any more.</source>
        <translation>Die Datei „%1“ ist nicht mehr vorhanden.</translation>
    </message>
    <message>
        <source>Zelvo - Item Properties</source>
        <translation>Zelvo - Eigenschaften des Eintrags</translation>
    </message>
    <message>
        <source>Zelvo - Add</source>
        <translation>Zelvo - Hinzufügen</translation>
    </message>
</context>
<context>
    <name>TListKeeper</name>
    <message>
        <source>The saved download list &quot;%1&quot; is damaged (%2) and could not be read. It could not be moved aside, so the list will not be saved until it is removed.</source>
        <translation>Die gespeicherte Downloadliste „%1“ ist beschädigt (%2) und konnte nicht gelesen werden. Sie konnte nicht beiseitegelegt werden; die Liste wird daher erst wieder gespeichert, wenn sie entfernt ist.</translation>
    </message>
    <message>
        <source>The saved download list &quot;%1&quot; is damaged (%2) and could not be read. It was kept as &quot;%3&quot;; the download list starts empty.</source>
        <translation>Die gespeicherte Downloadliste „%1“ ist beschädigt (%2) und konnte nicht gelesen werden. Sie wurde als „%3“ aufbewahrt; die Downloadliste beginnt leer.</translation>
    </message>
    <message>
        <source>Row %1 of the saved download list &quot;%2&quot; could not be read and was left out.</source>
        <translation>Zeile %1 der gespeicherten Downloadliste „%2“ konnte nicht gelesen werden und wurde ausgelassen.</translation>
    </message>
    <message>
        <source>Rows %1 of the saved download list &quot;%2&quot; could not be read and were left out.</source>
        <translation>Die Zeilen %1 der gespeicherten Downloadliste „%2“ konnten nicht gelesen werden und wurden ausgelassen.</translation>
    </message>
    <message>
        <source>Row %1 of the saved download list &quot;%2&quot; could not be read and was left out. The whole file was kept as &quot;%3&quot;.</source>
        <translation>Zeile %1 der gespeicherten Downloadliste „%2“ konnte nicht gelesen werden und wurde ausgelassen. Die ganze Datei wurde als „%3“ aufbewahrt.</translation>
    </message>
    <message>
        <source>Rows %1 of the saved download list &quot;%2&quot; could not be read and were left out. The whole file was kept as &quot;%3&quot;.</source>
        <translation>Die Zeilen %1 der gespeicherten Downloadliste „%2“ konnten nicht gelesen werden und wurden ausgelassen. Die ganze Datei wurde als „%3“ aufbewahrt.</translation>
    </message>
    <message>
        <source>The download list could not be saved. %1</source>
        <translation>Die Downloadliste konnte nicht gespeichert werden. %1</translation>
    </message>
</context>
<context>
    <name>TMainFrm</name>
    <message>
        <source> Flash Video Downloader </source>
        <translation> Flash-Video-Downloader </translation>
    </message>
    <message>
        <source> Flash Video Converter </source>
        <translation> Flash-Video-Konverter </translation>
    </message>
    <message>
        <source> Flash Video Player </source>
        <translation> Flash-Video-Player </translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Do you wanna know more? Go to -&gt; %1</source>
        <translation>Mehr erfahren? Besuchen Sie -&gt; %1</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Add Video...</source>
        <translation>Video &amp;hinzufügen...</translation>
    </message>
    <message>
        <source>Load list...</source>
        <translation>Liste laden...</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Down&amp;load Video</source>
        <translation>Video he&amp;runterladen</translation>
    </message>
    <message>
        <source>&amp;Convert Video</source>
        <translation>Video &amp;konvertieren</translation>
    </message>
    <message>
        <source>&amp;Play Video</source>
        <translation>Video &amp;abspielen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Flash Video Downloader</source>
        <translation>Flash-Video-Downloader</translation>
    </message>
    <message>
        <source>Flash Video Converter</source>
        <translation>Flash-Video-Konverter</translation>
    </message>
    <message>
        <source>Flash Video Player</source>
        <translation>Flash-Video-Player</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>General...</source>
        <translation>Allgemein...</translation>
    </message>
    <message>
        <source>Downloader...</source>
        <translation>Downloader...</translation>
    </message>
    <message>
        <source>Converter...</source>
        <translation>Konverter...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Zelvo Help</source>
        <translation>Zelvo-Hilfe</translation>
    </message>
    <message>
        <source>Goto Zelvo Online Help</source>
        <translation>Zur Zelvo-Onlinehilfe</translation>
    </message>
    <message>
        <source>About Zelvo</source>
        <translation>Über Zelvo</translation>
    </message>
    <message>
        <source> Show/Hide</source>
        <translation> Anzeigen/Ausblenden</translation>
    </message>
    <message>
        <source>Downloader</source>
        <translation>Downloader</translation>
    </message>
    <message>
        <source>Converter</source>
        <translation>Konverter</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Zelvo is still running in the tray. Click its icon to show the window.</source>
        <translation>Zelvo läuft im Infobereich weiter. Klicken Sie auf das Symbol, um das Fenster anzuzeigen.</translation>
    </message>
    <message>
        <source>Here&apos;s any file in progress! Are you sure to exit?</source>
        <translation>Es werden noch Dateien heruntergeladen! Möchten Sie Zelvo wirklich beenden?</translation>
    </message>
    <message>
        <source>Zelvo - Flash Video To Desktop Software</source>
        <translation>Zelvo - Flash-Videos auf den Desktop</translation>
    </message>
    <message>
        <source>Goto TarvaneSolutions.com</source>
        <translation>Zu TarvaneSolutions.com</translation>
    </message>
</context>
<context>
    <name>TOptionsFrm</name>
    <message>
        <source>ZElvo - Options</source>
        <translation>ZElvo - Einstellungen</translation>
    </message>
    <message>
        <source>Browse for Folder</source>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source> General </source>
        <translation> Allgemein </translation>
    </message>
    <message>
        <source> Skins </source>
        <translation> Designs </translation>
    </message>
    <message>
        <source>Choose Available Skin</source>
        <translation>Design auswählen</translation>
    </message>
    <message>
        <source> AutoStartUp </source>
        <translation> Autostart </translation>
    </message>
    <message>
        <source>Start Zelvo when I log in</source>
        <translation>Zelvo bei der Anmeldung starten</translation>
    </message>
    <message>
        <source> Download List </source>
        <translation> Downloadliste </translation>
    </message>
    <message>
        <source>Keep the download list between runs</source>
        <translation>Downloadliste beim Beenden behalten</translation>
    </message>
    <message>
        <source> Notifications </source>
        <translation> Benachrichtigungen </translation>
    </message>
    <message>
        <source>Tell me when a download or a conversion ends</source>
        <translation>Ende von Downloads/Konvertierungen melden</translation>
    </message>
    <message>
        <source> Downloader </source>
        <translation> Downloader </translation>
    </message>
    <message>
        <source> Directories </source>
        <translation> Ordner </translation>
    </message>
    <message>
        <source>Main Downloads Folder</source>
        <translation>Hauptordner für Downloads</translation>
    </message>
    <message>
        <source> Downloading Process </source>
        <translation> Herunterladen </translation>
    </message>
    <message>
        <source>Show Status As</source>
        <translation>Status anzeigen als</translation>
    </message>
    <message>
        <source>%   - Percents</source>
        <translation>%   - Prozent</translation>
    </message>
    <message>
        <source>KB - KilloBytes</source>
        <translation>KB - Kilobyte</translation>
    </message>
    <message>
        <source>MB - MegaBytes</source>
        <translation>MB - Megabyte</translation>
    </message>
    <message>
        <source>Show Full Size As</source>
        <translation>Gesamtgröße anzeigen als</translation>
    </message>
    <message>
        <source>KilloBytes    - KB</source>
        <translation>Kilobyte    - KB</translation>
    </message>
    <message>
        <source>MegaBytes - MB</source>
        <translation>Megabyte - MB</translation>
    </message>
    <message>
        <source>Show Get From</source>
        <translation>Quelle anzeigen als</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>Full URL</source>
        <translation>Vollständige URL</translation>
    </message>
    <message>
        <source>Video ID</source>
        <translation>Video-ID</translation>
    </message>
    <message>
        <source> Clipboard </source>
        <translation> Zwischenablage </translation>
    </message>
    <message>
        <source>Check for video link in the clipboard and  add it </source>
        <translation>Videolinks in der Zwischenablage erkennen und hinzufügen</translation>
    </message>
    <message>
        <source> Transfers </source>
        <translation> Datentransfer </translation>
    </message>
    <message>
        <source>Continue partly downloaded videos</source>
        <translation>Teilweise heruntergeladene Videos fortsetzen</translation>
    </message>
    <message>
        <source>Retry failed transfers</source>
        <translation>Wiederholungen bei Fehlern</translation>
    </message>
    <message>
        <source>Speed limit (0 = no limit)</source>
        <translation>Tempolimit (0 = unbegrenzt)</translation>
    </message>
    <message>
        <source> KB/s</source>
        <translation> KB/s</translation>
    </message>
    <message>
        <source>No limit</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>Downloads at once</source>
        <translation>Gleichzeitige Downloads</translation>
    </message>
    <message>
        <source>Save subtitles beside the video</source>
        <translation>Untertitel neben dem Video speichern</translation>
    </message>
    <message>
        <source>Name videos after their title</source>
        <translation>Videos nach ihrem Titel benennen</translation>
    </message>
    <message>
        <source>Connections per download</source>
        <translation>Verbindungen pro Download</translation>
    </message>
    <message>
        <source> Converter </source>
        <translation> Konverter </translation>
    </message>
    <message>
        <source>Main Folder Of Converted Video</source>
        <translation>Hauptordner für konvertierte Videos</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TPlayerSlots</name>
    <message>
        <source>Please select a file!</source>
        <translation>Bitte wählen Sie eine Datei aus!</translation>
    </message>
    <message>
        <source>Cannot play now - downloading the file!</source>
        <translation>Abspielen nicht möglich - die Datei wird gerade heruntergeladen!</translation>
    </message>
    <message>
        <source>Can play only FLV files! Please find an external player to play the file or convert it to FLV.</source>
        <translation>Es können nur FLV-Dateien abgespielt werden! Bitte verwenden Sie einen externen Player oder konvertieren Sie die Datei in FLV.</translation>
    </message>
    <message>
        <source>Cannot play - first need to download the file!</source>
        <translation>Abspielen nicht möglich - die Datei muss zuerst heruntergeladen werden!</translation>
    </message>
    <message>
        <source>%1 files (*.%2)</source>
        <translation>%1-Dateien (*.%2)</translation>
    </message>
</context>
<context>
    <name>TPlayerWidget</name>
    <message>
        <source>Load Video ...</source>
        <translation>Video laden ...</translation>
    </message>
    <message>
        <source>Copy To ...</source>
        <translation>Kopieren nach ...</translation>
    </message>
    <message>
        <source>Cannot start the video player (libmpv)! Please install the &quot;libmpv2&quot; package.</source>
        <translation>Der Videoplayer (libmpv) kann nicht gestartet werden! Bitte installieren Sie das Paket „libmpv2“.</translation>
    </message>
    <message>
        <source>Cannot start the video player (libmpv)!</source>
        <translation>Der Videoplayer (libmpv) kann nicht gestartet werden!</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
</context>
<context>
    <name>TSingleInstance</name>
    <message>
        <source>The Zelvo is running yet!</source>
        <translation>Zelvo läuft bereits!</translation>
    </message>
</context>
<context>
    <name>Workspace</name>
    <message>
        <source>The folder %1 cannot be made private: %2</source>
        <translation>Der Ordner %1 kann nicht privat gemacht werden: %2</translation>
    </message>
    <message>
        <source>The folder %1 cannot be created: %2</source>
        <translation>Der Ordner %1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>The folder %1 cannot be read: %2</source>
        <translation>Der Ordner %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The folder %1 is a symbolic link.</source>
        <translation>Der Ordner %1 ist ein symbolischer Link.</translation>
    </message>
    <message>
        <source>%1 is not a folder.</source>
        <translation>%1 ist kein Ordner.</translation>
    </message>
    <message>
        <source>The folder %1 belongs to another user.</source>
        <translation>Der Ordner %1 gehört einem anderen Benutzer.</translation>
    </message>
    <message>
        <source>The folder %1 has mode %2, not 0700: other users may have put files in it. Remove it and start Zelvo again.</source>
        <translation>Der Ordner %1 hat die Rechte %2 statt 0700: Andere Benutzer könnten Dateien darin abgelegt haben. Entfernen Sie ihn und starten Sie Zelvo neu.</translation>
    </message>
    <message>
        <source>The workspace folder %1 is a symbolic link. It is not used; the converter and the player are not available.</source>
        <translation>Der Arbeitsordner %1 ist ein symbolischer Link. Er wird nicht verwendet; Konverter und Player stehen nicht zur Verfügung.</translation>
    </message>
    <message>
        <source>The workspace folder %1 belongs to another user. It is not used; the converter and the player are not available.</source>
        <translation>Der Arbeitsordner %1 gehört einem anderen Benutzer. Er wird nicht verwendet; Konverter und Player stehen nicht zur Verfügung.</translation>
    </message>
    <message>
        <source>%1 The workspace is not made there; the converter and the player are not available.</source>
        <translation>%1 Der Arbeitsordner wird dort nicht angelegt; Konverter und Player stehen nicht zur Verfügung.</translation>
    </message>
    <message>
        <source>The workspace folder %1 cannot be created: %2</source>
        <translation>Der Arbeitsordner %1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>The workspace folder %1 cannot be read: %2</source>
        <translation>Der Arbeitsordner %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The workspace %1 is not a folder. It is not used; the converter and the player are not available.</source>
        <translation>Der Arbeitsbereich %1 ist kein Ordner. Er wird nicht verwendet; Konverter und Player stehen nicht zur Verfügung.</translation>
    </message>
    <message>
        <source>The workspace folder %1 has mode %2, not 0700: other users may have put files in it. It is not used; the converter and the player are not available. Remove the folder and start Zelvo again.</source>
        <translation>Der Arbeitsordner %1 hat die Rechte %2 statt 0700: Andere Benutzer könnten Dateien darin abgelegt haben. Er wird nicht verwendet; Konverter und Player stehen nicht zur Verfügung. Entfernen Sie den Ordner und starten Sie Zelvo neu.</translation>
    </message>
    <message>
        <source>Cannot stage the converter as %1</source>
        <translation>Der Konverter kann nicht als %1 bereitgestellt werden</translation>
    </message>
</context>
</TS>
