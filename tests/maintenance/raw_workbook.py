# A workbook made of raw parts, as a program other than openpyxl writes them:
# a prefixed namespace, inline strings, rich text with a phonetic run, rows
# and cells without references, an absolute relationship target.
import sys, zipfile
parts = {
 "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
 "xl/workbook.xml": '<?xml version="1.0"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets><x:sheet name="Prix été" sheetId="1" r:id="rId7"/></x:sheets></x:workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/feuille.xml"/></Relationships>',
 "xl/sharedStrings.xml": '<?xml version="1.0"?><x:sst xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:si><x:r><x:t>Béton </x:t></x:r><x:r><x:t>armé</x:t></x:r><x:rPh sb="0" eb="1"><x:t>ベトン</x:t></x:rPh></x:si></x:sst>',
 "xl/worksheets/feuille.xml": '<?xml version="1.0"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>'
   '<x:row r="3"><x:c t="inlineStr"><x:is><x:t>Étanchéité</x:t></x:is></x:c><x:c t="s"><x:v>0</x:v></x:c><x:c><x:v>1.5E3</x:v></x:c></x:row>'
   '<x:row><x:c r="C4" t="str"><x:f>A1</x:f><x:v>calculé</x:v></x:c><x:c r="D4" t="e"><x:v>#DIV/0!</x:v></x:c></x:row>'
   '</x:sheetData></x:worksheet>',
}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text.encode("utf-8"))
