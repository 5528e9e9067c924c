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
    <name>app::CommandLine</name>
    <message>
        <source>Usage: %1 [OPTION]... [SOURCE [OUTPUT]]
Remove duplicate lines, sort and count the lines of text files, in a window.
SOURCE (a path or a file: address) starts as the source file, OUTPUT as the
output file; brimsel-cli does the same from the shell.

  -h, --help     display this help and exit
      --version  output version information and exit

Qt&apos;s own options, such as -style NAME or -platform NAME, are taken as well.
</source>
        <translation>Aufruf: %1 [OPTION]... [QUELLE [AUSGABE]]
Doppelte Zeilen entfernen, die Zeilen von Textdateien sortieren und zählen, in einem Fenster.
QUELLE (ein Pfad oder eine file:-Adresse) wird die Quelldatei, AUSGABE die
Zieldatei; brimsel-cli tut dasselbe in der Shell.

  -h, --help     diese Hilfe anzeigen und beenden
      --version  Versionsinformation ausgeben und beenden

Qts eigene Optionen wie -style NAME oder -platform NAME werden ebenso angenommen.
</translation>
    </message>
    <message>
        <source>%1: %2
Try &apos;%1 --help&apos; for more information.
</source>
        <translation>%1: %2
„%1 --help“ gibt weitere Informationen.
</translation>
    </message>
    <message>
        <source>too many names: only SOURCE and OUTPUT are taken, not &apos;%1&apos;</source>
        <translation>zu viele Namen: nur QUELLE und AUSGABE werden angenommen, nicht „%1“</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a file of another machine</source>
        <translation>„%1“ ist eine Datei eines anderen Rechners</translation>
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
    <name>ui::Choices</name>
    <message>
        <source>Sort Only has no order of first occurrence: choose another order under Options, Order.</source>
        <translation>Sortieren kennt keine Reihenfolge des ersten Vorkommens: Wählen Sie unter Optionen, Reihenfolge eine andere.</translation>
    </message>
    <message>
        <source>%1 has no order by count: choose another order under Options, Order.</source>
        <translation>%1 kennt keine Reihenfolge nach Häufigkeit: Wählen Sie unter Optionen, Reihenfolge eine andere.</translation>
    </message>
    <message>
        <source>Sort Only keeps every line: choose All lines under Options, Lines.</source>
        <translation>Sortieren behält jede Zeile: Wählen Sie unter Optionen, Zeilen „Alle Zeilen“.</translation>
    </message>
    <message>
        <source>first occurrence</source>
        <translation>erstes Vorkommen</translation>
    </message>
    <message>
        <source>most frequent first</source>
        <translation>häufigste zuerst</translation>
    </message>
    <message>
        <source>reversed</source>
        <translation>umgekehrt</translation>
    </message>
    <message>
        <source>case-sensitive</source>
        <translation>Groß-/Kleinschreibung beachtet</translation>
    </message>
    <message>
        <source>numbers by value</source>
        <translation>Zahlen nach Wert</translation>
    </message>
    <message>
        <source>repeated lines</source>
        <translation>mehrfache Zeilen</translation>
    </message>
    <message>
        <source>unique lines</source>
        <translation>einmalige Zeilen</translation>
    </message>
    <message>
        <source>LF</source>
        <translation>LF</translation>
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
    <message>
        <source>%1. Cannot write file &quot;%2&quot;. %3</source>
        <translation>%1. Die Datei „%2“ kann nicht geschrieben werden. %3</translation>
    </message>
    <message>
        <source>%1. Cannot write file &quot;%2&quot;</source>
        <translation>%1. Die Datei „%2“ kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>%1. Cannot write a temporary file in &quot;%2&quot;. %3</source>
        <translation>%1. In „%2“ kann keine temporäre Datei geschrieben werden. %3</translation>
    </message>
</context>
<context>
    <name>ui::FileDialog</name>
    <message>
        <source>Text files (*.txt *.csv *.log *.tsv *.lst *.gz *.zst *.xz)</source>
        <translation>Textdateien (*.txt *.csv *.log *.tsv *.lst *.gz *.zst *.xz)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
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
    <message>
        <source>Status: New file created. It is not shown: loading it was cancelled.</source>
        <translation>Status: Neue Datei erstellt. Sie wird nicht angezeigt: Das Laden wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Status: New file created. It could not be shown.</source>
        <translation>Status: Neue Datei erstellt. Sie konnte nicht angezeigt werden.</translation>
    </message>
    <message>
        <source>Status: Failed, the output is unchanged.</source>
        <translation>Status: Fehlgeschlagen, die Ausgabe ist unverändert.</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>&amp;Open File…</source>
        <translation>Ö&amp;ffnen…</translation>
    </message>
    <message>
        <source>&amp;Save to file…</source>
        <translation>&amp;Speichern unter…</translation>
    </message>
    <message>
        <source>&amp;Deduplicate</source>
        <translation>&amp;Entdoppeln</translation>
    </message>
    <message>
        <source>Sort &amp;Only</source>
        <translation>&amp;Sortieren</translation>
    </message>
    <message>
        <source>&amp;Count Dupes</source>
        <translation>&amp;Doppelte zählen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>%1 distinct lines counted in %2 lines.</source>
        <translation>%1 verschiedene Zeilen in %2 Zeilen gezählt.</translation>
    </message>
    <message>
        <source>%1 lines sorted.</source>
        <translation>%1 Zeilen sortiert.</translation>
    </message>
    <message>
        <source>%1 of %2 lines kept, %3 duplicates removed.</source>
        <translation>%1 von %2 Zeilen behalten, %3 Doppelte entfernt.</translation>
    </message>
    <message>
        <source>%1 of %2 lines kept, %3 removed.</source>
        <translation>%1 von %2 Zeilen behalten, %3 entfernt.</translation>
    </message>
    <message>
        <source>Replace the source file “%1” with the output?</source>
        <translation>Die Quelldatei „%1“ durch die Ausgabe ersetzen?</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>&amp;Operations</source>
        <translation>&amp;Operationen</translation>
    </message>
    <message>
        <source>O&amp;ptions</source>
        <translation>O&amp;ptionen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>&amp;Alphabetical</source>
        <translation>&amp;Alphabetisch</translation>
    </message>
    <message>
        <source>&amp;Reverse</source>
        <translation>&amp;Umgekehrt</translation>
    </message>
    <message>
        <source>Remove the Lines of &amp;Lists…</source>
        <translation>Zeilen aus &amp;Listen entfernen…</translation>
    </message>
    <message>
        <source>&amp;Keep Only the Lines of Lists…</source>
        <translation>Nur Zeilen aus Listen &amp;behalten…</translation>
    </message>
    <message>
        <source>&amp;Windows (CR LF)</source>
        <translation>&amp;Windows (CR LF)</translation>
    </message>
    <message>
        <source>Lists Whose Lines Are Removed</source>
        <translation>Listen, deren Zeilen entfernt werden</translation>
    </message>
    <message>
        <source>Lists Whose Lines Are Kept</source>
        <translation>Listen, deren Zeilen behalten werden</translation>
    </message>
    <message>
        <source>Options: %1</source>
        <translation>Optionen: %1</translation>
    </message>
    <message>
        <source>Lines removed of: %1</source>
        <translation>Zeilen entfernt aus: %1</translation>
    </message>
    <message>
        <source>Only lines kept of: %1</source>
        <translation>Nur Zeilen behalten aus: %1</translation>
    </message>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation>
            <numerusform>%1 und %n weitere</numerusform>
            <numerusform>%1 und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Clear the List</source>
        <translation>Liste &amp;leeren</translation>
    </message>
    <message>
        <source>Only one file can be the output: drop several files elsewhere in the window to take them as the sources.</source>
        <translation>Nur eine Datei kann die Ausgabe sein: Legen Sie mehrere Dateien an anderer Stelle im Fenster ab, um sie als Quellen zu nehmen.</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Reihenfolge</translation>
    </message>
    <message>
        <source>As They &amp;First Occur (Deduplicate, Count Dupes)</source>
        <translation>Wie sie zuerst &amp;vorkommen (Entdoppeln, Doppelte zählen)</translation>
    </message>
    <message>
        <source>&amp;Most Frequent First (Count Dupes)</source>
        <translation>&amp;Häufigste zuerst (Doppelte zählen)</translation>
    </message>
    <message>
        <source>&amp;Numbers by Their Value</source>
        <translation>&amp;Zahlen nach ihrem Wert</translation>
    </message>
    <message>
        <source>&amp;Case-Sensitive</source>
        <translation>&amp;Groß-/Kleinschreibung beachten</translation>
    </message>
    <message>
        <source>All L&amp;ines</source>
        <translation>A&amp;lle Zeilen</translation>
    </message>
    <message>
        <source>Only Repeate&amp;d Lines (Deduplicate, Count Dupes)</source>
        <translation>Nur &amp;mehrfache Zeilen (Entdoppeln, Doppelte zählen)</translation>
    </message>
    <message>
        <source>Only &amp;Unique Lines (Deduplicate, Count Dupes)</source>
        <translation>Nur &amp;einmalige Zeilen (Entdoppeln, Doppelte zählen)</translation>
    </message>
    <message>
        <source>F&amp;orget the Lists</source>
        <translation>Liste&amp;n vergessen</translation>
    </message>
    <message>
        <source>Line Ends of the Output</source>
        <translation>Zeilenenden der Ausgabe</translation>
    </message>
    <message>
        <source>Uni&amp;x (LF)</source>
        <translation>Uni&amp;x (LF)</translation>
    </message>
    <message>
        <source>D&amp;efaults</source>
        <translation>Stan&amp;dardwerte</translation>
    </message>
    <message>
        <source>&amp;Web Site</source>
        <translation>&amp;Website</translation>
    </message>
    <message>
        <source>Web Site</source>
        <translation>Website</translation>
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
    <message>
        <source>Counting…</source>
        <translation>Wird gezählt…</translation>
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
