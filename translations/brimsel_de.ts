<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>app::Application</name>
    <message>
        <source>Exception %1 in module %2.
</source>
        <translation>Ausnahme %1 im Modul %2.
</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Anwendungsfehler</translation>
    </message>
</context>
<context>
    <name>ui::AboutBox</name>
    <message>
        <source>all over the world</source>
        <translation>in aller Welt</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Check the website for updates and additional information.</source>
        <translation>Aktualisierungen und weitere Informationen finden Sie auf der Website.</translation>
    </message>
    <message>
        <source>Created by %1, %2</source>
        <translation>Erstellt von %1, %2</translation>
    </message>
    <message>
        <source>Email: %1</source>
        <translation>E-Mail: %1</translation>
    </message>
    <message>
        <source>Version %1 </source>
        <translation>Version %1 </translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>the Brimsel developers</source>
        <translation>den Brimsel-Entwicklern</translation>
    </message>
    <message>
        <source>Copyright © 2026 the Brimsel developers</source>
        <translation>Copyright © 2026 die Brimsel-Entwickler</translation>
    </message>
</context>
<context>
    <name>ui::ErrorDisplay</name>
    <message>
        <source>Stream write error</source>
        <translation>Fehler beim Schreiben des Datenstroms</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>Zu wenig Arbeitsspeicher</translation>
    </message>
    <message>
        <source>File not found</source>
        <translation>Datei nicht gefunden</translation>
    </message>
    <message>
        <source>Invalid filename</source>
        <translation>Ungültiger Dateiname</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Zu viele geöffnete Dateien</translation>
    </message>
    <message>
        <source>File access denied</source>
        <translation>Zugriff auf die Datei verweigert</translation>
    </message>
    <message>
        <source>Read beyond end of file</source>
        <translation>Lesen über das Dateiende hinaus</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Datenträger voll</translation>
    </message>
    <message>
        <source>Invalid numeric input</source>
        <translation>Ungültige numerische Eingabe</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Keine reguläre Datei</translation>
    </message>
    <message>
        <source>Only one file can be dropped at a time</source>
        <translation>Es kann nur eine Datei auf einmal abgelegt werden</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. %2</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht erstellt werden. %2</translation>
    </message>
    <message>
        <source>Cannot create a temporary file in &quot;%1&quot;. %2</source>
        <translation>In „%1“ kann keine temporäre Datei erstellt werden. %2</translation>
    </message>
    <message>
        <source>I/O error %1</source>
        <translation>E/A-Fehler %1</translation>
    </message>
    <message>
        <source>List index out of bounds (%1)</source>
        <translation>Listenindex außerhalb des gültigen Bereichs (%1)</translation>
    </message>
    <message>
        <source>Unknown character set &quot;%1&quot;</source>
        <translation>Unbekannter Zeichensatz „%1“</translation>
    </message>
</context>
<context>
    <name>ui::FileDialog</name>
    <message>
        <source>Text Files (*.TXT)</source>
        <translation>Textdateien (*.TXT)</translation>
    </message>
    <message>
        <source>Text file logs (*.LOG)</source>
        <translation>Protokolldateien (*.LOG)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
</context>
<context>
    <name>ui::MainWindow</name>
    <message>
        <source>Status: New file created.</source>
        <translation>Status: Neue Datei erstellt.</translation>
    </message>
    <message>
        <source>Status: Cancelled, the output is unchanged.</source>
        <translation>Status: Abgebrochen, die Ausgabe ist unverändert.</translation>
    </message>
    <message>
        <source>Status: New file created; showing it was cancelled.</source>
        <translation>Status: Neue Datei erstellt; die Anzeige wurde abgebrochen.</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Save to file</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Deduplicate</source>
        <translation>Entdoppeln</translation>
    </message>
    <message>
        <source>Sort Only</source>
        <translation>Sortieren</translation>
    </message>
    <message>
        <source>Count Dupes</source>
        <translation>Doppelte zählen</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Source file name</source>
        <translation>Quelldatei</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Zeilen</translation>
    </message>
    <message>
        <source>Save to file name</source>
        <translation>Zieldatei</translation>
    </message>
    <message>
        <source>View source file</source>
        <translation>Quelldatei anzeigen</translation>
    </message>
    <message>
        <source>View saved file</source>
        <translation>Gespeicherte Datei anzeigen</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
</context>
<context>
    <name>ui::ProgressPanel</name>
    <message>
        <source>Loading…</source>
        <translation>Wird geladen…</translation>
    </message>
    <message>
        <source>Reading…</source>
        <translation>Wird gelesen…</translation>
    </message>
    <message>
        <source>Sorting…</source>
        <translation>Wird sortiert…</translation>
    </message>
    <message>
        <source>Writing…</source>
        <translation>Wird geschrieben…</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Wird abgebrochen…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ui::ViewerPane</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
</context>
</TS>
