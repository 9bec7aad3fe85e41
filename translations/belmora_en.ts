<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ko_KR">
<context>
    <name>Message</name>
    <message>
        <source>사용자 ID를 입력하지 않았습니다..</source>
        <translation>No user ID was entered.</translation>
    </message>
    <message>
        <source>%1님 비밀번호를 입력하지 않았습니다..</source>
        <translation>%1, no password was entered.</translation>
    </message>
    <message>
        <source>%1님 사용자 인증을 할 수 없습니다.</source>
        <translation>%1, your login cannot be checked.</translation>
    </message>
    <message>
        <source>%1님 비밀번호가 일치 하지 않습니다.</source>
        <translation>%1, the password does not match.</translation>
    </message>
    <message>
        <source>비밀번호는 대소문자를 확인합니다.</source>
        <translation>Passwords are case-sensitive.</translation>
    </message>
    <message>
        <source>사용자 인증에 성공 했습니다.</source>
        <translation>You are logged in.</translation>
    </message>
    <message>
        <source>%1님 설치 프로그램을 선택 하세요</source>
        <translation>%1, please choose the program to install.</translation>
    </message>
    <message>
        <source>본사ERP 프로그램을 설치 하시겠습니까?</source>
        <translation>Install the head-office ERP program?</translation>
    </message>
    <message>
        <source>매장포스 프로그램을 설치 하시겠습니까?</source>
        <translation>Install the shop POS program?</translation>
    </message>
    <message>
        <source>SCM 프로그램을 설치 하시겠습니까?</source>
        <translation>Install the SCM program?</translation>
    </message>
    <message>
        <source>CTI 프로그램을 설치 하시겠습니까?</source>
        <translation>Install the CTI program?</translation>
    </message>
    <message>
        <source>ETS 프로그램을 설치 하시겠습니까?</source>
        <translation>Install the ETS program?</translation>
    </message>
    <message>
        <source>설치 설정이 완전하지 않아 설치할 수 없습니다.</source>
        <translation>The installation settings are incomplete, so nothing can be installed.</translation>
    </message>
    <message>
        <source>설정 파일: %1</source>
        <translation>Settings file: %1</translation>
    </message>
    <message>
        <source>빠진 값: %1</source>
        <translation>Missing values: %1</translation>
    </message>
    <message>
        <source>관리자에게 문의 하시기 바랍니다.</source>
        <translation>Please contact your administrator.</translation>
    </message>
    <message>
        <source>파일 서버에 연결 할 수 없습니다.</source>
        <translation>Cannot connect to the file server.</translation>
    </message>
    <message>
        <source>지속적으로 문제 발생 시 본사에 문의 하시기 바랍니다.</source>
        <translation>If the problem persists, please contact the head office.</translation>
    </message>
    <message>
        <source>설치 시스템 파일을 받지 못 했습니다. 재 시도 하시기 바랍니다.</source>
        <translation>The installation system file could not be downloaded. Please try again.</translation>
    </message>
    <message>
        <source>시스템 설치를 성공 하지 못 했습니다.</source>
        <translation>The installation did not succeed.</translation>
    </message>
    <message>
        <source>재 시도 하시겠습니까?</source>
        <translation>Do you want to try again?</translation>
    </message>
    <message>
        <source>시스템 파일 다운로드 중....</source>
        <translation>Downloading the system files....</translation>
    </message>
    <message>
        <source>ERP프로그램 다운로드 중....</source>
        <translation>Downloading the ERP program....</translation>
    </message>
    <message>
        <source>시스템 파일 설치 중 입니다.</source>
        <translation>Installing the system files.</translation>
    </message>
    <message>
        <source>ERP프로그램 설치 중 입니다.</source>
        <translation>Installing the ERP program.</translation>
    </message>
    <message>
        <source>설치 작업이 끝나면 프로그램을 종료합니다...</source>
        <translation>The program closes when the installation has finished...</translation>
    </message>
</context>
<context>
    <name>TCMInstaller</name>
    <message>
        <source>Belmora 프로그램 설치</source>
        <translation>Belmora program installation</translation>
    </message>
    <message>
        <source>IP : %1 (설치하는 PC가 서버와 같은 네트웍 대역에 있는 경우 내부를 선택하세요.)</source>
        <translation>IP : %1 (choose Inside if this PC is on the server&apos;s network.)</translation>
    </message>
    <message>
        <source>중단(&amp;A)</source>
        <translation>Stop(&amp;A)</translation>
    </message>
    <message>
        <source>사용자 ID</source>
        <translation>User ID</translation>
    </message>
    <message>
        <source>로그인할 사용자 ID입니다. 대문자로 입력됩니다.</source>
        <translation>The user ID to log in with. It is typed in capitals.</translation>
    </message>
    <message>
        <source>비밀번호</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>사용자 ID의 비밀번호입니다.</source>
        <translation>The password of the user ID.</translation>
    </message>
    <message>
        <source>네트워크 위치</source>
        <translation>Network location</translation>
    </message>
    <message>
        <source>외부: 고객사 네트워크 밖의 PC, 내부: 서버와 같은 네트워크의 PC</source>
        <translation>Outside: a PC outside the customer&apos;s network; Inside: a PC on the server&apos;s network</translation>
    </message>
    <message>
        <source>Passive Mode</source>
        <translation>Passive Mode</translation>
    </message>
    <message>
        <source>FTP 수동(Passive) 모드로 파일을 받습니다.</source>
        <translation>Downloads the files in FTP passive mode.</translation>
    </message>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>사용자 ID와 비밀번호로 사용자 인증을 합니다.</source>
        <translation>Logs in with the user ID and password.</translation>
    </message>
    <message>
        <source>처음화면</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>처음 화면으로 돌아갑니다. 로그인은 유지됩니다.</source>
        <translation>Goes back to the first screen. You stay logged in.</translation>
    </message>
    <message>
        <source>종료</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>설치 프로그램을 닫습니다.</source>
        <translation>Closes the installer.</translation>
    </message>
    <message>
        <source>파일 진행률</source>
        <translation>File progress</translation>
    </message>
    <message>
        <source>전체 진행률</source>
        <translation>Total progress</translation>
    </message>
    <message>
        <source>중단</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>받고 있는 파일을 중단합니다.</source>
        <translation>Stops the download under way.</translation>
    </message>
    <message>
        <source>재시도</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>마지막으로 고른 프로그램을 다시 설치합니다.</source>
        <translation>Installs the last chosen program again.</translation>
    </message>
    <message>
        <source>누르면 설치를 시작합니다.</source>
        <translation>Press to start the installation.</translation>
    </message>
    <message>
        <source>사용자 인증 후에 누를 수 있습니다.</source>
        <translation>Available after you log in.</translation>
    </message>
    <message>
        <source>본사 시스템(영업/물류/자재/생산)을 설치합니다.</source>
        <translation>Installs the head-office system (sales, logistics, materials, production).</translation>
    </message>
    <message>
        <source>매장 시스템(포스)을 설치합니다.</source>
        <translation>Installs the shop system (POS).</translation>
    </message>
    <message>
        <source>SCM 시스템(공급망관리)을 설치합니다.</source>
        <translation>Installs the SCM system (supply chain management).</translation>
    </message>
    <message>
        <source>CTI 시스템(CRM서비스)을 설치합니다.</source>
        <translation>Installs the CTI system (CRM service).</translation>
    </message>
    <message>
        <source>ETS 시스템(ETS서비스)을 설치합니다.</source>
        <translation>Installs the ETS system (ETS service).</translation>
    </message>
    <message>
        <source>◈ 사용자 확인 후 프로그램 설치를 클릭 해 주세요.</source>
        <translation>◈ Log in, then click the program to install.</translation>
    </message>
    <message>
        <source> [kelo_ERP]   본사 프로그램 설치</source>
        <translation> [kelo_ERP]   Head-office program</translation>
    </message>
    <message>
        <source>  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   본사 시스템(영업/물류/자재/생산)을 설치 하기 위해 선택 합니다.</source>
        <translation>  ▶▶▶ Click here ◀◀◀   to install the head-office system (sales/logistics/materials/production).</translation>
    </message>
    <message>
        <source> [kelo_POS]   매장 프로그램 설치</source>
        <translation> [kelo_POS]   Shop program</translation>
    </message>
    <message>
        <source>  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀  매장 시스템(포스)을 설치 하기 위해 선택 합니다.</source>
        <translation>  ▶▶▶ Click here ◀◀◀  to install the shop system (POS).</translation>
    </message>
    <message>
        <source> [kelo_SCM]   SCM 프로그램 설치</source>
        <translation> [kelo_SCM]   SCM program</translation>
    </message>
    <message>
        <source>  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   SCM 시스템(공급망관리)을 설치 하기 위해 선택 합니다.</source>
        <translation>  ▶▶▶ Click here ◀◀◀   to install the SCM system (supply chain management).</translation>
    </message>
    <message>
        <source> [kelo_CTI]   CTI 프로그램 설치</source>
        <translation> [kelo_CTI]   CTI program</translation>
    </message>
    <message>
        <source>  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   CTI 시스템(CRM서비스)을 설치 하기 위해 선택 합니다. </source>
        <translation>  ▶▶▶ Click here ◀◀◀   to install the CTI system (CRM service). </translation>
    </message>
    <message>
        <source> [kelo_ETS]   ETS 프로그램 설치</source>
        <translation> [kelo_ETS]   ETS program</translation>
    </message>
    <message>
        <source>  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   ETS 시스템(ETS서비스)을 설치 하기 위해 선택 합니다. </source>
        <translation>  ▶▶▶ Click here ◀◀◀   to install the ETS system (ETS service). </translation>
    </message>
    <message>
        <source>설치정보</source>
        <translation>Installation</translation>
    </message>
    <message>
        <source>설치상태</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>◈ 설치를 완료 한 후에 바탕화면에 아이콘이 생성되며, 프로그램 실행이 됩니다.</source>
        <translation>◈ When the installation is complete, an icon appears on the desktop and the program starts.</translation>
    </message>
    <message>
        <source>사용자</source>
        <translation>User</translation>
    </message>
    <message>
        <source>외부</source>
        <translation>Outside</translation>
    </message>
    <message>
        <source>내부</source>
        <translation>Inside</translation>
    </message>
    <message>
        <source>◈ 설치하는 Local 에 서버가 있는 경우 내부를 선택하세요.</source>
        <translation>◈ Choose Inside if the server is on this PC&apos;s local network.</translation>
    </message>
    <message>
        <source>확인(&amp;A)</source>
        <translation>OK(&amp;A)</translation>
    </message>
    <message>
        <source>종료(&amp;X)</source>
        <translation>Exit(&amp;X)</translation>
    </message>
    <message>
        <source>◈사용자 확인 후 프로그램 설치를 클릭 해 주세요.</source>
        <translation>◈Log in, then click the program to install.</translation>
    </message>
    <message>
        <source>설치 시스템 접속 체크 중 입니다. 잠시만 기다리세요...</source>
        <translation>Checking the connection to the installation server. Please wait...</translation>
    </message>
    <message>
        <source>재시도(&amp;R)</source>
        <translation>Retry(&amp;R)</translation>
    </message>
    <message>
        <source>서버에 접속 중입니다...</source>
        <translation>Connecting to the server...</translation>
    </message>
    <message>
        <source>서버에 접속 되었습니다.</source>
        <translation>Connected to the server.</translation>
    </message>
    <message>
        <source>서버에 접속 해제 중입니다...</source>
        <translation>Disconnecting from the server...</translation>
    </message>
    <message>
        <source>서버에 접속 해제 되었습니다.</source>
        <translation>Disconnected from the server.</translation>
    </message>
</context>
<context>
    <name>TransferRateText</name>
    <message>
        <source>%1 · 남은 시간 %2</source>
        <translation>%1 · %2 left</translation>
    </message>
</context>
<context>
    <name>WorkStatusText</name>
    <message>
        <source>다운로드 (%1Kb/%2Kb)</source>
        <translation>Download (%1Kb/%2Kb)</translation>
    </message>
    <message>
        <source>업로드 (%1Kb/%2Kb)</source>
        <translation>Upload (%1Kb/%2Kb)</translation>
    </message>
</context>
</TS>
